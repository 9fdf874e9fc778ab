/*
 * Runs posted tasks from a mutex-guarded queue on whichever thread last called run(), runUntil()
 * or drain(). Each of these binds the loop to that thread for isCurrent(), then takes tasks one at
 * a time through runOne().
 */
#include "platform/runtime/RunLoop.h"

#include <algorithm>

namespace vorlane::platform {

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
}

bool RunLoop::isCurrent() const { return owner_.load() == std::this_thread::get_id(); }

void RunLoop::bindToCallingThread() { owner_.store(std::this_thread::get_id()); }

bool RunLoop::runOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  Task task = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  // Runs with the lock released, so a task may post() or stop() without deadlock.
  task();
  task = nullptr;  // whatever the task captured is released off the lock, too
  lock.lock();
  return true;
}

void RunLoop::run() {
  bindToCallingThread();
  std::unique_lock lock(mutex_);
  stopRequested_ = false;
  while (!stopRequested_) {
    // Sleeps only on an empty queue; post() and stop() both wake it.
    if (!runOne(lock)) wake_.wait(lock, [&] { return stopRequested_ || !queue_.empty(); });
  }
  stopRequested_ = false;
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate,
                       std::chrono::steady_clock::time_point deadline) {
  bindToCallingThread();
  std::unique_lock lock(mutex_);
  for (;;) {
    lock.unlock();
    // Called unlocked, so the predicate may post.
    bool done = predicate();
    lock.lock();
    if (done) return true;
    if (runOne(lock)) continue;
    // The predicate may turn on another thread without any task being posted: look
    // again now and then.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      lock.unlock();
      return predicate();
    }
    // Waits until the deadline or 5 ms, whichever is sooner, then checks the predicate again. With
    // the deadline 2 ms away, it waits 2 ms.
    wake_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                     [&] { return !queue_.empty(); });
  }
}

std::size_t RunLoop::drain() {
  bindToCallingThread();
  std::unique_lock lock(mutex_);
  std::size_t count = 0;
  while (runOne(lock)) ++count;
  return count;
}

}  // namespace vorlane::platform
