#include "vorlane/config/slot/VorlaneAdUnitPath.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneAdUnitPath::VorlaneAdUnitPath(std::string path, VorlaneAdUnit adUnit)
    : path_(std::move(path)), adUnit_(std::move(adUnit)) {}

platform::json::Value VorlaneAdUnitPath::toJson() const {
  platform::json::Value json = coding::objectWithRoom(2);
  json["path"] = path_;
  json["adUnit"] = adUnit_.toJson();
  return json;
}

platform::Result<VorlaneAdUnitPath> VorlaneAdUnitPath::fromJson(const platform::json::Value& json) {
  if (auto error = coding::expectObject(json)) return *std::move(error);
  auto path = coding::requiredMember<std::string>(json, "path");
  if (!path) return path.error();
  auto adUnit = coding::requiredMember<VorlaneAdUnit>(json, "adUnit");
  if (!adUnit) return adUnit.error();
  return VorlaneAdUnitPath(std::move(path).value(), std::move(adUnit).value());
}

}  // namespace vorlane
