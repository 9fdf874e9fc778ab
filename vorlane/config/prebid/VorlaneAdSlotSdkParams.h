#pragma once

#include <optional>
#include <string_view>

#include "platform/Result.h"
#include "platform/json/Json.h"
#include "vorlane/config/prebid/VorlaneAdSlotPrebidParams.h"

namespace vorlane {

// A slot's parameters for header bidding.
class VorlaneAdSlotSdkParams {
 public:
  explicit VorlaneAdSlotSdkParams(std::optional<VorlaneAdSlotPrebidParams> prebid);

  const std::optional<VorlaneAdSlotPrebidParams>& prebid() const { return prebid_; }

  // {} without prebid parameters; never writes null.
  platform::json::Value toJson() const;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneAdSlotSdkParams> fromJson(std::string_view text);

 private:
  std::optional<VorlaneAdSlotPrebidParams> prebid_;
};

}  // namespace vorlane
