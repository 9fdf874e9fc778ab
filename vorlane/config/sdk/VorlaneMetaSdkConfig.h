#pragma once

#include "platform/Result.h"
#include "vorlane/config/sdk/VorlaneSdkConfig.h"

namespace vorlane {

// The Meta Audience Network section; only its presence matters to start-up.
class VorlaneMetaSdkConfig : public VorlaneSdkConfig {
 public:
  explicit VorlaneMetaSdkConfig(bool enabled);

  bool enabled() const override { return enabled_; }

  platform::json::Value toJson() const override;
  static platform::Result<VorlaneMetaSdkConfig> fromJson(const platform::json::Value& json);

 private:
  bool enabled_;
};

}  // namespace vorlane
