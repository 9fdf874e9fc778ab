/*
 * Builds a slot's Prebid parameters and writes them back as a one-member object, the shape whose
 * storedImpressionPath member the reader requires.
 */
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

}  // namespace vorlane
