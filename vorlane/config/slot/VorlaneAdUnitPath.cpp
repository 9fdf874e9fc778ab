/*
 * Pairs an ad unit path with its ad unit and writes both as JSON, nesting the ad unit's own object
 * under "adUnit".
 */
#include "vorlane/config/slot/VorlaneAdUnitPath.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdUnitPath::VorlaneAdUnitPath(std::string path, VorlaneAdUnit adUnit)
    : path_(std::move(path)), adUnit_(std::move(adUnit)) {}

platform::json::Value VorlaneAdUnitPath::toJson() const {
  platform::json::Value json = coding::objectWithRoom(2);
  json["path"] = path_;
  json["adUnit"] = adUnit_.toJson();
  return json;
}

}  // namespace vorlane
