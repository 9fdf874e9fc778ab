#pragma once

#include <memory>
#include <mutex>

namespace vorlane::platform {

// A process-wide weak reference to one object (a registered placement, the key window),
// safe to read and write from any thread. It never keeps its object alive.
template <class T>
class WeakRegistration {
 public:
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return object_.lock();
  }
  void set(const std::shared_ptr<T>& object) {
    std::lock_guard lock(mutex_);
    object_ = object;
  }
  // Registers `object` only when no live object is registered.
  void setIfNone(const std::shared_ptr<T>& object) {
    std::lock_guard lock(mutex_);
    if (object_.expired()) object_ = object;
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<T> object_;
};

}  // namespace vorlane::platform
