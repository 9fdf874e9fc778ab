/*
 * Holds the bidding service's switch, account and server URL, and writes them as a three-key JSON
 * object whose keys match the accessor names.
 */
#include "vorlane/config/sdk/VorlanePrebidSdkConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlanePrebidSdkConfig::VorlanePrebidSdkConfig(bool enabled, std::string accountId,
                                               std::string prebidServerHost)
    : enabled_(enabled),
      accountId_(std::move(accountId)),
      prebidServerHost_(std::move(prebidServerHost)) {}

platform::json::Value VorlanePrebidSdkConfig::toJson() const {
  // Room for exactly the three keys written below.
  platform::json::Value json = coding::objectWithRoom(3);
  json["enabled"] = enabled_;
  json["accountId"] = accountId_;
  json["prebidServerHost"] = prebidServerHost_;
  return json;
}

}  // namespace vorlane
