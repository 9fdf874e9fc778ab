#pragma once

#include <optional>
#include <string_view>

#include "platform/Result.h"
#include "platform/json/Json.h"
#include "vorlane/config/sdk/VorlaneInMobiSdkConfig.h"
#include "vorlane/config/sdk/VorlaneMetaSdkConfig.h"
#include "vorlane/config/sdk/VorlanePrebidSdkConfig.h"

namespace vorlane {

// The per-SDK sections, each optional.
class VorlaneSdksConfig {
 public:
  VorlaneSdksConfig(std::optional<VorlanePrebidSdkConfig> prebid,
                    std::optional<VorlaneMetaSdkConfig> meta,
                    std::optional<VorlaneInMobiSdkConfig> inMobi);

  const std::optional<VorlanePrebidSdkConfig>& prebid() const { return prebid_; }
  const std::optional<VorlaneMetaSdkConfig>& meta() const { return meta_; }
  const std::optional<VorlaneInMobiSdkConfig>& inMobi() const { return inMobi_; }

  // Absent sections are left out (never null): no section gives {}.
  platform::json::Value toJson() const;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneSdksConfig> fromJson(std::string_view text);

 private:
  std::optional<VorlanePrebidSdkConfig> prebid_;
  std::optional<VorlaneMetaSdkConfig> meta_;
  std::optional<VorlaneInMobiSdkConfig> inMobi_;
};

}  // namespace vorlane
