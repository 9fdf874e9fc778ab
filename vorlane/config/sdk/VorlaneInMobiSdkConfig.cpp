#include "vorlane/config/sdk/VorlaneInMobiSdkConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneInMobiSdkConfig::VorlaneInMobiSdkConfig(bool enabled) : enabled_(enabled) {}

platform::json::Value VorlaneInMobiSdkConfig::toJson() const {
  return coding::writeEnabledOnly(enabled_);
}

platform::Result<VorlaneInMobiSdkConfig> VorlaneInMobiSdkConfig::fromJson(
    const platform::json::Value& json) {
  return coding::readEnabledOnly<VorlaneInMobiSdkConfig>(json);
}

}  // namespace vorlane
