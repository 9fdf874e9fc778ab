#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vorlane::platform {

// Runs tasks at their deadlines on one thread of its own, started with the first task.
// The bidding client's guard: it must answer even when the HTTP layer is late, so it
// cannot lean on that layer's time-out alone.
class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  DeadlineTimer() = default;
  // Drops the tasks still pending and joins the thread. Must not be destroyed from one of
  // its own tasks.
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // Callable from any thread. Tasks run without the timer's lock held.
  Id schedule(Clock::time_point deadline, std::function<void()> task);
  // Forgets the task if it has not started; harmless for an unknown id.
  void cancel(Id id);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::pair<Clock::time_point, Id>, std::function<void()>> tasks_;
  std::map<Id, Clock::time_point> deadlines_;
  Id nextId_ = 1;
  bool stopping_ = false;
  // Until when the thread sleeps; min() while it is awake and will look at the tasks
  // again anyway. A task due no sooner needs no wake-up, which spares one per auction.
  Clock::time_point sleepingUntil_ = Clock::time_point::min();
  std::thread thread_;
};

}  // namespace vorlane::platform
