#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

// The process's shared pool for work off the main thread. Work under way holds the pool
// it runs on, so the last reference may be dropped inside one of its own tasks.
class BackgroundPool {
 public:
  virtual ~BackgroundPool() = default;
  // Queues the task; it runs on some worker thread, never inline. Callable from any thread.
  virtual void post(Task task) = 0;
};

// The default pool: as many workers as the machine has cores, and at least two.
// Destroying it runs what is queued, then joins the workers.
class ThreadPool : public BackgroundPool {
 public:
  explicit ThreadPool(unsigned workers = 0);  // 0: one per core, at least two
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(Task task) override;

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the workers, so a detached one stays safe
  std::vector<std::thread> workers_;
};

}  // namespace vorlane::platform
