#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace vorlane::platform {

// The ad-server client's ad size: a size in points and a flags word.
struct AdSize {
  CGSize size;
  std::uint64_t flags = 0;
  friend bool operator==(const AdSize&, const AdSize&) = default;
};

// The standard banner, 320 by 50, flags 0.
inline constexpr AdSize kAdSizeBanner{{320, 50}, 0};

// Default textual form: "AdSize(size: (320.0, 50.0), flags: 0)".
std::string describe(const AdSize& size);

}  // namespace vorlane::platform
