#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "platform/json/Json.h"
#include "vorlane/config/sdk/VorlaneSdksConfig.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"

namespace vorlane {

// The publisher's configuration document for one app. A value; its slots' sizes are
// shared reference objects.
class VorlaneConfiguration {
 public:
  VorlaneConfiguration(bool enabled, std::vector<VorlaneAdSlot> slots, VorlaneSdksConfig sdks);

  // The remote master switch.
  bool enabled() const { return enabled_; }
  const std::vector<VorlaneAdSlot>& slots() const { return slots_; }
  std::vector<VorlaneAdSlot>& slots() { return slots_; }
  void setSlots(std::vector<VorlaneAdSlot> slots) { slots_ = std::move(slots); }
  const VorlaneSdksConfig& sdks() const { return sdks_; }

  platform::json::Value toJson() const;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneConfiguration> fromJson(std::string_view text);

  // The largest text decode() and each record's fromJson() read: over three times a
  // 20,000-slot document. Reading any text up to it, configuration or not, costs under
  // 6 times its size beside the text (bench/decode_memory).
  static constexpr std::size_t kMaxDocumentBytes = std::size_t{16} << 20;

  // The document's bytes to a configuration: JSON reading, then the coding rule. The
  // first failure is the result; nothing is partly accepted. A text above
  // kMaxDocumentBytes is refused unread, as data that is not JSON.
  static platform::Result<VorlaneConfiguration> decode(std::string_view bytes);
  // The configuration as JSON bytes; fails only on texts that are not valid UTF-8.
  platform::Result<std::string> encode() const;

 private:
  bool enabled_;
  std::vector<VorlaneAdSlot> slots_;
  VorlaneSdksConfig sdks_;
};

}  // namespace vorlane
