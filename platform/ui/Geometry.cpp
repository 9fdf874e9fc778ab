/*
 * Turns geometry values into text for logs and the demo: each describe overload joins its fields
 * through describeNumber, which gives whole numbers one fractional digit and other numbers their
 * shortest round-trip form.
 */
#include "platform/ui/Geometry.h"

#include <charconv>
#include <cmath>

namespace vorlane::platform {

std::string describeNumber(double value) {
  char buffer[64];
  // Only finite whole values under 1e16 in magnitude take this branch, so 320 gives "320.0" in at
  // most 19 characters; 0.5, NaN, infinities and whole values of 1e16 and up go to the shortest
  // form below.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16) {
    // "320.0" whatever the locale says a decimal point is.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
  }
  // The shortest text that reads back as the same double: 0.1, not 0.10000000000000001.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string describe(const CGPoint& point) {
  return "(" + describeNumber(point.x) + ", " + describeNumber(point.y) + ")";
}

std::string describe(const CGSize& size) {
  return "(" + describeNumber(size.width) + ", " + describeNumber(size.height) + ")";
}

std::string describe(const CGRect& rect) {
  return "(" + describeNumber(rect.origin.x) + ", " + describeNumber(rect.origin.y) + ", " +
         describeNumber(rect.size.width) + ", " + describeNumber(rect.size.height) + ")";
}

std::string describe(const EdgeInsets& insets) {
  return "(top: " + describeNumber(insets.top) + ", left: " + describeNumber(insets.left) +
         ", bottom: " + describeNumber(insets.bottom) + ", right: " + describeNumber(insets.right) +
         ")";
}

}  // namespace vorlane::platform
