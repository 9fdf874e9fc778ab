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
  // The bytes of write(toJson()), written a slot at a time: the document as one JSON tree
  // costs about five times its text, and a save holds it beside the records and the text.
  std::string out = enabled_ ? R"({"enabled":true,"slots":[)" : R"({"enabled":false,"slots":[)";
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    auto slot = platform::json::write(slots_[i].toJson());
    if (!slot.ok()) return platform::json::write(toJson());  // the failure with its path in the document
    if (i > 0) out += ',';
    out += slot.value();
  }
  auto sdks = platform::json::write(sdks_.toJson());
  if (!sdks.ok()) return platform::json::write(toJson());
  out += R"(],"sdks":)";
  out += sdks.value();
  out += '}';
  return out;
}

}  // namespace vorlane
