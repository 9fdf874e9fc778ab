#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlane::testing {

// Records every call of the completions it hands out, with the thread each ran on, and
// lets the test wait for a number of calls.
template <class T>
class CompletionLog {
 public:
  struct Call {
    int tag;
    T value;
    std::thread::id thread;
  };

  // A completion that records its calls under `tag`.
  std::function<void(T)> recorder(int tag = 0) {
    return [this, tag](T value) {
      // Notified under the lock: a waiter may destroy the log as soon as it can lock it.
      std::lock_guard lock(mutex_);
      calls_.push_back(Call{tag, std::move(value), std::this_thread::get_id()});
      changed_.notify_all();
    };
  }

  // Whether `count` calls came within `timeout`.
  bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  }

  // Forgets the calls so far (completions handed out keep recording).
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

}  // namespace vorlane::testing
