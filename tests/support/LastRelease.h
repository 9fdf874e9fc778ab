#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vorlane::testing {

// Makes an object whose shared_ptr records on which thread the object was destroyed, so
// a test can leave the last reference to one of the object's own threads and wait for
// the end without a sleep. The record outlives the object.
class LastRelease {
 public:
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [record = record_](T* object) {
      delete object;
      std::lock_guard lock(record->mutex);
      record->thread = std::this_thread::get_id();
      record->changed.notify_all();
    });
  }

  // The thread the object was destroyed on, once that happened within `timeout`.
  std::optional<std::thread::id> waitDestroyed(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(record_->mutex);
    record_->changed.wait_for(lock, timeout, [&] { return record_->thread.has_value(); });
    return record_->thread;
  }

 private:
  struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> thread;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace vorlane::testing
