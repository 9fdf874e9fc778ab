#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"

namespace vorlane::testing {

inline std::shared_ptr<const VorlaneConfiguration> configurationWith(std::optional<VorlanePrebidSdkConfig> prebid) {
  return std::make_shared<const VorlaneConfiguration>(
      true, std::vector<VorlaneAdSlot>{}, VorlaneSdksConfig(std::move(prebid), std::nullopt, std::nullopt));
}

// A slot with the given stored-impression id (none: no bidding parameters) and sizes as
// width by height.
inline VorlaneAdSlot slotWith(std::optional<std::string> storedImpressionPath,
                              const std::vector<std::pair<int, int>>& sizes) {
  std::vector<std::shared_ptr<VorlaneAdSize>> adSizes;
  for (auto [width, height] : sizes) adSizes.push_back(std::make_shared<VorlaneAdSize>(height, width));
  std::optional<VorlaneAdSlotPrebidParams> prebid;
  if (storedImpressionPath) prebid.emplace(*storedImpressionPath);
  return VorlaneAdSlot(VorlaneAdUnitPath("/1234/ios/app/banner", VorlaneAdUnit("top")), std::move(adSizes),
                       VorlaneAdSlotSdkParams(std::move(prebid)));
}

}  // namespace vorlane::testing
