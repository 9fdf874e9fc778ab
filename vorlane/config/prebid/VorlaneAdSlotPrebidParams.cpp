#include "vorlane/config/prebid/VorlaneAdSlotPrebidParams.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdSlotPrebidParams::VorlaneAdSlotPrebidParams(std::string storedImpressionPath)
    : storedImpressionPath_(std::move(storedImpressionPath)) {}

platform::json::Value VorlaneAdSlotPrebidParams::toJson() const {
  platform::json::Value json = coding::objectWithRoom(1);
  json["storedImpressionPath"] = storedImpressionPath_;
  return json;
}

platform::Result<VorlaneAdSlotPrebidParams> VorlaneAdSlotPrebidParams::fromJson(
    const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto storedImpressionPath = coding::requiredMember<std::string>(json, "storedImpressionPath");
  if (!storedImpressionPath) return storedImpressionPath.error();
  return VorlaneAdSlotPrebidParams(std::move(storedImpressionPath).value());
}

}  // namespace vorlane
