#pragma once

#include <functional>

namespace vorlane::platform {

using Task = std::function<void()>;

// The app's main thread, where everything on screen runs. An app with a loop of its own
// (Qt, GLib, asio) implements this over that loop.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Queues the task; it runs later on the main thread, in posting order. Never runs it
  // inline, even when called on the main thread. Callable from any thread.
  virtual void post(Task task) = 0;
  // Whether the calling thread is the main thread.
  virtual bool isCurrent() const = 0;
};

}  // namespace vorlane::platform
