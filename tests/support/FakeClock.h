#pragma once

#include <atomic>

#include "platform/clock/WallClock.h"

namespace vorlane::testing {

// A wall clock that stands still until the test moves it.
class FakeClock : public platform::WallClock {
 public:
  explicit FakeClock(double now = 1'800'000'000.0) : now_(now) {}
  double now() const override { return now_.load(); }
  void set(double now) { now_.store(now); }
  void advance(double seconds) { now_.store(now_.load() + seconds); }

 private:
  std::atomic<double> now_;
};

}  // namespace vorlane::testing
