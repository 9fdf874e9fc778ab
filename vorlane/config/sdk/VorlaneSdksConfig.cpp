/*
 * Gathers the optional Prebid, Meta and InMobi sections and writes them as one JSON object, each
 * present section under its own key through its own toJson.
 */
#include "vorlane/config/sdk/VorlaneSdksConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneSdksConfig::VorlaneSdksConfig(std::optional<VorlanePrebidSdkConfig> prebid,
                                     std::optional<VorlaneMetaSdkConfig> meta,
                                     std::optional<VorlaneInMobiSdkConfig> inMobi)
    : prebid_(std::move(prebid)), meta_(std::move(meta)), inMobi_(std::move(inMobi)) {}

platform::json::Value VorlaneSdksConfig::toJson() const {
  // Room for three keys, but only present sections are written, so a configuration with no
  // sections yields an empty object.
  platform::json::Value json = coding::objectWithRoom(3);
  if (prebid_) json["prebid"] = prebid_->toJson();
  if (meta_) json["meta"] = meta_->toJson();
  if (inMobi_) json["inMobi"] = inMobi_->toJson();
  return json;
}

}  // namespace vorlane
