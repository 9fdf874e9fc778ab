#pragma once

namespace vorlane::platform {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Seconds since 1970-01-01 UTC. Callable from any thread.
  virtual double now() const = 0;
};

class SystemWallClock : public WallClock {
 public:
  double now() const override;
};

}  // namespace vorlane::platform
