#pragma once

#include <string>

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
  static platform::Result<VorlaneAdSlotPrebidParams> fromJson(const platform::json::Value& json);

 private:
  std::string storedImpressionPath_;
};

}  // namespace vorlane
