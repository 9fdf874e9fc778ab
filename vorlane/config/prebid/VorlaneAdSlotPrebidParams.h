#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/json/Json.h"

namespace vorlane {

// A slot's parameters on Prebid Server.
class VorlaneAdSlotPrebidParams {
 public:
  explicit VorlaneAdSlotPrebidParams(std::string storedImpressionPath);

  // The stored-impression id: the configuration id of the slot's banner bid request.
  const std::string& storedImpressionPath() const { return storedImpressionPath_; }

  platform::json::Value toJson() const;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneAdSlotPrebidParams> fromJson(std::string_view text);

 private:
  std::string storedImpressionPath_;
};

}  // namespace vorlane
