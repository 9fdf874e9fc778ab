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

platform::Result<VorlaneConfiguration> VorlaneConfiguration::fromJson(
    const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto enabled = coding::requiredMember<bool>(json, "enabled");
  if (!enabled) return enabled.error();
  auto slots = coding::requiredMember<std::vector<VorlaneAdSlot>>(json, "slots");
  if (!slots) return slots.error();
  auto sdks = coding::requiredMember<VorlaneSdksConfig>(json, "sdks");
  if (!sdks) return sdks.error();
  return VorlaneConfiguration(enabled.value(), std::move(slots).value(), std::move(sdks).value());
}

platform::Result<VorlaneConfiguration> VorlaneConfiguration::decode(std::string_view bytes) {
  if (bytes.size() > kMaxDocumentBytes) {
    return platform::Error{platform::json::kJsonErrorDomain,
                           static_cast<long>(platform::json::ErrorCode::dataCorrupted),
                           "The given data was not read: " + std::to_string(bytes.size()) +
                               " bytes, above the limit of " + std::to_string(kMaxDocumentBytes) +
                               " bytes for a configuration document.",
                           {}};
  }
  auto json = platform::json::parse(bytes);
  if (!json) return json.error();
  return fromJson(json.value());
}

platform::Result<std::string> VorlaneConfiguration::encode() const {
  return platform::json::write(toJson());
}

}  // namespace vorlane
