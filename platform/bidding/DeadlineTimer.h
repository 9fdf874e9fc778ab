#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vorlane::platform {

// Runs tasks at their deadlines on one thread of its own, started with the first task.
// The bidding client's guard: it must answer even when the HTTP layer is late, so it
// cannot lean on that layer's time-out alone.
class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  DeadlineTimer();
  // Drops the tasks still pending and joins the thread. Safe inside one of its own tasks:
  // the thread then ends on its own once that task returns, and drops what is pending.
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // Callable from any thread. Tasks run without the timer's lock held.
  Id schedule(Clock::time_point deadline, std::function<void()> task);
  // Forgets the task if it has not started; harmless for an unknown id.
  void cancel(Id id);

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the thread, so a detached one stays safe
};

}  // namespace vorlane::platform
