#include "platform/bidding/DeadlineTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vorlane::platform {

struct DeadlineTimer::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::pair<Clock::time_point, Id>, std::function<void()>> tasks;
  std::map<Id, Clock::time_point> deadlines;
  Id nextId = 1;
  bool stopping = false;
  // Until when the thread sleeps; min() while it is awake and will look at the tasks
  // again anyway. A task due no sooner needs no wake-up, which spares one per auction.
  Clock::time_point sleepingUntil = Clock::time_point::min();
  std::thread thread;

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (tasks.empty()) {
        sleepingUntil = Clock::time_point::max();
        wake.wait(lock);
        sleepingUntil = Clock::time_point::min();
        continue;
      }
      auto first = tasks.begin();
      // A copy: the wait lets go of the lock, and a cancel() may free the entry meanwhile.
      // A cancelled entry is not woken for: the thread wakes once at its deadline instead.
      const Clock::time_point deadline = first->first.first;
      if (Clock::now() < deadline) {
        sleepingUntil = deadline;
        wake.wait_until(lock, deadline);
        sleepingUntil = Clock::time_point::min();
        continue;
      }
      auto task = std::move(first->second);
      deadlines.erase(first->first.second);
      tasks.erase(first);
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
    // Pending tasks are dropped with the state, by its last owner.
  }
};

DeadlineTimer::DeadlineTimer() : state_(std::make_shared<State>()) {}

DeadlineTimer::~DeadlineTimer() {
  std::thread thread;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    thread = std::move(state_->thread);
  }
  state_->wake.notify_all();
  if (thread.joinable()) {
    // A task that dropped the last reference: the thread cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  state_.reset();
}

DeadlineTimer::Id DeadlineTimer::schedule(Clock::time_point deadline, std::function<void()> task) {
  State& s = *state_;
  Id id;
  bool sooner;
  {
    std::lock_guard lock(s.mutex);
    id = s.nextId++;
    s.tasks.emplace(std::make_pair(deadline, id), std::move(task));
    s.deadlines.emplace(id, deadline);
    if (!s.thread.joinable() && !s.stopping) s.thread = std::thread([state = state_] { state->run(); });
    sooner = deadline < s.sleepingUntil;
  }
  if (sooner) s.wake.notify_all();
  return id;
}

void DeadlineTimer::cancel(Id id) {
  State& s = *state_;
  std::function<void()> dropped;  // destroyed off the lock: it may own anything
  std::lock_guard lock(s.mutex);
  auto found = s.deadlines.find(id);
  if (found == s.deadlines.end()) return;
  auto task = s.tasks.find({found->second, id});
  dropped = std::move(task->second);
  s.tasks.erase(task);
  s.deadlines.erase(found);
}

}  // namespace vorlane::platform
