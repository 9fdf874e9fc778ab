/*
 * Builds a slot's header-bidding parameters and writes them as an object that carries prebid only
 * when those parameters exist.
 */
#include "vorlane/config/prebid/VorlaneAdSlotSdkParams.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdSlotSdkParams::VorlaneAdSlotSdkParams(std::optional<VorlaneAdSlotPrebidParams> prebid)
    : prebid_(std::move(prebid)) {}

// The prebid member is omitted rather than written as null; the reader accepts a missing member
// and builds no parameters.
platform::json::Value VorlaneAdSlotSdkParams::toJson() const {
  platform::json::Value json = coding::objectWithRoom(1);
  if (prebid_) json["prebid"] = prebid_->toJson();
  return json;
}

}  // namespace vorlane
