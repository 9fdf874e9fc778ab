#include "vorlane/config/prebid/VorlaneAdSlotSdkParams.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdSlotSdkParams::VorlaneAdSlotSdkParams(std::optional<VorlaneAdSlotPrebidParams> prebid)
    : prebid_(std::move(prebid)) {}

platform::json::Value VorlaneAdSlotSdkParams::toJson() const {
  platform::json::Value json = coding::objectWithRoom(1);
  if (prebid_) json["prebid"] = prebid_->toJson();
  return json;
}

platform::Result<VorlaneAdSlotSdkParams> VorlaneAdSlotSdkParams::fromJson(
    const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto prebid = coding::optionalMember<VorlaneAdSlotPrebidParams>(json, "prebid");
  if (!prebid) return prebid.error();
  return VorlaneAdSlotSdkParams(std::move(prebid).value());
}

}  // namespace vorlane
