/*
 * Wraps the position name of an ad unit and writes it as the one-key JSON object {"position": …}.
 */
#include "vorlane/config/slot/VorlaneAdUnit.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdUnit::VorlaneAdUnit(std::string position) : position_(std::move(position)) {}

platform::json::Value VorlaneAdUnit::toJson() const {
  platform::json::Value json = coding::objectWithRoom(1);
  json["position"] = position_;
  return json;
}

}  // namespace vorlane
