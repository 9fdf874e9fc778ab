#include "platform/bidding/DeadlineTimer.h"

namespace vorlane::platform {

DeadlineTimer::~DeadlineTimer() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

DeadlineTimer::Id DeadlineTimer::schedule(Clock::time_point deadline, std::function<void()> task) {
  Id id;
  bool sooner;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    tasks_.emplace(std::make_pair(deadline, id), std::move(task));
    deadlines_.emplace(id, deadline);
    if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { run(); });
    sooner = deadline < sleepingUntil_;
  }
  if (sooner) wake_.notify_all();
  return id;
}

void DeadlineTimer::cancel(Id id) {
  std::function<void()> dropped;  // destroyed off the lock: it may own anything
  std::lock_guard lock(mutex_);
  auto found = deadlines_.find(id);
  if (found == deadlines_.end()) return;
  auto task = tasks_.find({found->second, id});
  dropped = std::move(task->second);
  tasks_.erase(task);
  deadlines_.erase(found);
}

void DeadlineTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      sleepingUntil_ = Clock::time_point::max();
      wake_.wait(lock);
      sleepingUntil_ = Clock::time_point::min();
      continue;
    }
    auto first = tasks_.begin();
    // A copy: the wait lets go of the lock, and a cancel() may free the entry meanwhile.
    // A cancelled entry is not woken for: the thread wakes once at its deadline instead.
    const Clock::time_point deadline = first->first.first;
    if (Clock::now() < deadline) {
      sleepingUntil_ = deadline;
      wake_.wait_until(lock, deadline);
      sleepingUntil_ = Clock::time_point::min();
      continue;
    }
    auto task = std::move(first->second);
    deadlines_.erase(first->first.second);
    tasks_.erase(first);
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
  // Pending tasks are dropped with the map, on the destroying thread.
}

}  // namespace vorlane::platform
