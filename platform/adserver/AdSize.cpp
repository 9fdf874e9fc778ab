#include "platform/adserver/AdSize.h"

#include <cmath>
#include <cstdio>

namespace vorlane::platform {

namespace {
// A double as the platform prints one: always with a fractional part ("320.0").
std::string describeDouble(double value) {
  char buffer[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16) {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
  }
  return buffer;
}
}  // namespace

std::string describe(const AdSize& size) {
  return "AdSize(size: (" + describeDouble(size.size.width) + ", " +
         describeDouble(size.size.height) + "), flags: " + std::to_string(size.flags) + ")";
}

}  // namespace vorlane::platform
