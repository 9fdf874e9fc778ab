#include "vorlane/config/VorlaneConfiguration.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneConfiguration::VorlaneConfiguration(bool enabled, std::vector<VorlaneAdSlot> slots,
                                           VorlaneSdksConfig sdks)
    : enabled_(enabled), slots_(std::move(slots)), sdks_(std::move(sdks)) {}

platform::json::Value VorlaneConfiguration::toJson() const {
  platform::json::Value json = coding::objectWithRoom(3);
  json["enabled"] = enabled_;
  platform::json::Value slots = platform::json::Value::array();
  for (const auto& slot : slots_) slots.push_back(slot.toJson());
  json["slots"] = std::move(slots);
  json["sdks"] = sdks_.toJson();
  return json;
}

platform::Result<VorlaneConfiguration> VorlaneConfiguration::decode(std::string_view bytes) {
  return fromJson(bytes);
}

platform::Result<std::string> VorlaneConfiguration::encode() const {
  return platform::json::write(toJson());
}

}  // namespace vorlane
