#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"
#include "vorlane/config/sdk/VorlaneSdkConfig.h"

namespace vorlane {

// The bidding service's section.
class VorlanePrebidSdkConfig : public VorlaneSdkConfig {
 public:
  VorlanePrebidSdkConfig(bool enabled, std::string accountId, std::string prebidServerHost);

  bool enabled() const override { return enabled_; }
  const std::string& accountId() const { return accountId_; }
  // Despite its name, a whole URL: the auction endpoint.
  const std::string& prebidServerHost() const { return prebidServerHost_; }

  platform::json::Value toJson() const override;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlanePrebidSdkConfig> fromJson(std::string_view text);

 private:
  bool enabled_;
  std::string accountId_;
  std::string prebidServerHost_;
};

}  // namespace vorlane
