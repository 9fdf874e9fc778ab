#include "vorlane/config/sdk/VorlaneSdksConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneSdksConfig::VorlaneSdksConfig(std::optional<VorlanePrebidSdkConfig> prebid,
                                     std::optional<VorlaneMetaSdkConfig> meta,
                                     std::optional<VorlaneInMobiSdkConfig> inMobi)
    : prebid_(std::move(prebid)), meta_(std::move(meta)), inMobi_(std::move(inMobi)) {}

platform::json::Value VorlaneSdksConfig::toJson() const {
  platform::json::Value json = coding::objectWithRoom(3);
  if (prebid_) json["prebid"] = prebid_->toJson();
  if (meta_) json["meta"] = meta_->toJson();
  if (inMobi_) json["inMobi"] = inMobi_->toJson();
  return json;
}

platform::Result<VorlaneSdksConfig> VorlaneSdksConfig::fromJson(const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto prebid = coding::optionalMember<VorlanePrebidSdkConfig>(json, "prebid");
  if (!prebid) return prebid.error();
  auto meta = coding::optionalMember<VorlaneMetaSdkConfig>(json, "meta");
  if (!meta) return meta.error();
  auto inMobi = coding::optionalMember<VorlaneInMobiSdkConfig>(json, "inMobi");
  if (!inMobi) return inMobi.error();
  return VorlaneSdksConfig(std::move(prebid).value(), std::move(meta).value(),
                           std::move(inMobi).value());
}

}  // namespace vorlane
