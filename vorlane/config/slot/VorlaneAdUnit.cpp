#include "vorlane/config/slot/VorlaneAdUnit.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdUnit::VorlaneAdUnit(std::string position) : position_(std::move(position)) {}

platform::json::Value VorlaneAdUnit::toJson() const {
  platform::json::Value json = coding::objectWithRoom(1);
  json["position"] = position_;
  return json;
}

platform::Result<VorlaneAdUnit> VorlaneAdUnit::fromJson(const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto position = coding::requiredMember<std::string>(json, "position");
  if (!position) return position.error();
  return VorlaneAdUnit(std::move(position).value());
}

}  // namespace vorlane
