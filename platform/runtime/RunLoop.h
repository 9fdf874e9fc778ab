#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

// The default main thread: a queue that the host runs on its main thread. The thread
// that constructs it is the main thread until another thread runs it.
class RunLoop : public MainThread {
 public:
  RunLoop();

  void post(Task task) override;
  bool isCurrent() const override;

  // Runs tasks until stop() is called.
  void run();
  // Makes run() return once the task under way (if any) is done. Callable from any thread.
  void stop();
  // Runs tasks until the predicate holds (checked after each task, and every few
  // milliseconds while idle, so it may turn on another thread) or the deadline passes;
  // returns the predicate's last value.
  bool runUntil(const std::function<bool()>& predicate, std::chrono::steady_clock::time_point deadline);
  bool runUntil(const std::function<bool()>& predicate,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return runUntil(predicate, std::chrono::steady_clock::now() + timeout);
  }
  // Runs every queued task, and those they queue, until the queue is empty; returns how
  // many ran. Never waits.
  std::size_t drain();

 private:
  bool runOne(std::unique_lock<std::mutex>& lock);
  void bindToCallingThread();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopRequested_ = false;
  std::atomic<std::thread::id> owner_;
};

}  // namespace vorlane::platform
