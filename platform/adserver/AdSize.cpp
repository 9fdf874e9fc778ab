/*
 * Computes anchored adaptive banner sizes and formats ad sizes as text.
 */
#include "platform/adserver/AdSize.h"

#include <algorithm>
#include <cmath>

namespace vorlane::platform {

AdSize currentOrientationAnchoredAdaptiveBannerAdSize(double width) {
  if (!std::isfinite(width) || width <= 0) return kAdSizeInvalid;
  // Width 375 gives 58.59, rounded to 59; width 1000 gives 156.25, clamped to 90; width 200 gives
  // 31.25, rounded to 31, then clamped to 50.
  double height = std::clamp(std::round(width * 50 / 320), 50.0, 90.0);
  return AdSize{{width, height}, kAdSizeFlagAnchoredAdaptive};
}

std::string describe(const AdSize& size) {
  return "AdSize(size: (" + describeNumber(size.size.width) + ", " +
         describeNumber(size.size.height) + "), flags: " + std::to_string(size.flags) + ")";
}

}  // namespace vorlane::platform
