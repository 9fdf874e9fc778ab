/*
 * Reads the system clock as fractional seconds since its epoch for WallClock::now.
 */
#include <chrono>

#include "platform/clock/WallClock.h"

namespace vorlane::platform {

double SystemWallClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vorlane::platform
