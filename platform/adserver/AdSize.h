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
// What the client answers for a size it cannot make: 0 by 0, flags 0.
inline constexpr AdSize kAdSizeInvalid{{0, 0}, 0};
// Marks an anchored adaptive size: the server may fill it with a creative of that width
// and any height up to the size's own.
inline constexpr std::uint64_t kAdSizeFlagAnchoredAdaptive = 1;

// The anchored adaptive banner size for a width in points (the full width of the screen,
// as a rule): that width, a height of width * 50 / 320 rounded to whole points and kept
// between 50 and 90, and the flag kAdSizeFlagAnchoredAdaptive. The rule is the same in
// either orientation. A width that is not a positive finite number gives kAdSizeInvalid.
// Any thread.
AdSize currentOrientationAnchoredAdaptiveBannerAdSize(double width);

// Default textual form: "AdSize(size: (320.0, 50.0), flags: 0)".
std::string describe(const AdSize& size);

// An ad size boxed for a banner view's list of accepted sizes (BannerView::validAdSizes).
struct AdSizeValue {
  AdSize adSize;
  friend bool operator==(const AdSizeValue&, const AdSizeValue&) = default;
};

inline AdSizeValue valueFromAdSize(AdSize size) { return AdSizeValue{size}; }
inline AdSize adSizeFromValue(const AdSizeValue& value) { return value.adSize; }

}  // namespace vorlane::platform
