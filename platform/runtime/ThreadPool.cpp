#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/runtime/BackgroundPool.h"

namespace vorlane::platform {

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> queue;
  bool stopping = false;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and nothing left to run
      Task task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task captured is released off the lock
      lock.lock();
    }
  }
};

ThreadPool::ThreadPool(unsigned workers) : state_(std::make_shared<State>()) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([state = state_] { state->work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (auto& worker : workers_) {
    // A task that dropped the last reference to the pool destroys it on a worker, which
    // cannot join itself; it ends on its own once the queue is empty.
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
}

void ThreadPool::post(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

}  // namespace vorlane::platform
