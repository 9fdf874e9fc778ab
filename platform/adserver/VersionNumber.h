/*
 * Holds a three-part version number with part-by-part equality and a textual form.
 */
#pragma once

#include <cstdint>
#include <string>

namespace vorlane::platform {

// The ad-server client's version.
struct VersionNumber {
  std::int64_t majorVersion = 0;
  std::int64_t minorVersion = 0;
  std::int64_t patchVersion = 0;
  // Two versions are equal only when all three parts match.
  friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
};

// Default textual form:
// "VersionNumber(majorVersion: 11, minorVersion: 2, patchVersion: 0)".
inline std::string describe(const VersionNumber& v) {
  // For example, {11, 13, 0} gives "VersionNumber(majorVersion: 11, minorVersion: 13,
  // patchVersion: 0)".
  return "VersionNumber(majorVersion: " + std::to_string(v.majorVersion) +
         ", minorVersion: " + std::to_string(v.minorVersion) +
         ", patchVersion: " + std::to_string(v.patchVersion) + ")";
}

}  // namespace vorlane::platform
