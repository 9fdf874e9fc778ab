#include "vorlane/config/sdk/VorlanePrebidSdkConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlanePrebidSdkConfig::VorlanePrebidSdkConfig(bool enabled, std::string accountId,
                                               std::string prebidServerHost)
    : enabled_(enabled),
      accountId_(std::move(accountId)),
      prebidServerHost_(std::move(prebidServerHost)) {}

platform::json::Value VorlanePrebidSdkConfig::toJson() const {
  platform::json::Value json = coding::objectWithRoom(3);
  json["enabled"] = enabled_;
  json["accountId"] = accountId_;
  json["prebidServerHost"] = prebidServerHost_;
  return json;
}

platform::Result<VorlanePrebidSdkConfig> VorlanePrebidSdkConfig::fromJson(
    const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto enabled = coding::requiredMember<bool>(json, "enabled");
  if (!enabled) return enabled.error();
  auto accountId = coding::requiredMember<std::string>(json, "accountId");
  if (!accountId) return accountId.error();
  auto prebidServerHost = coding::requiredMember<std::string>(json, "prebidServerHost");
  if (!prebidServerHost) return prebidServerHost.error();
  return VorlanePrebidSdkConfig(enabled.value(), std::move(accountId).value(),
                                std::move(prebidServerHost).value());
}

}  // namespace vorlane
