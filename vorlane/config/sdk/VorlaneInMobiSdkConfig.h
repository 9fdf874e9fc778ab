#pragma once

#include "platform/Result.h"
#include "vorlane/config/sdk/VorlaneSdkConfig.h"

namespace vorlane {

// The InMobi section; only its presence matters to start-up.
class VorlaneInMobiSdkConfig : public VorlaneSdkConfig {
 public:
  explicit VorlaneInMobiSdkConfig(bool enabled);

  bool enabled() const override { return enabled_; }

  platform::json::Value toJson() const override;
  static platform::Result<VorlaneInMobiSdkConfig> fromJson(const platform::json::Value& json);

 private:
  bool enabled_;
};

}  // namespace vorlane
