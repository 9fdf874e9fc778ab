#pragma once

#include <string_view>

#include "platform/Result.h"
#include "vorlane/config/sdk/VorlaneSdkConfig.h"

namespace vorlane {

// The InMobi section; only its presence matters to start-up.
class VorlaneInMobiSdkConfig : public VorlaneSdkConfig {
 public:
  explicit VorlaneInMobiSdkConfig(bool enabled);

  bool enabled() const override { return enabled_; }

  platform::json::Value toJson() const override;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneInMobiSdkConfig> fromJson(std::string_view text);

 private:
  bool enabled_;
};

}  // namespace vorlane
