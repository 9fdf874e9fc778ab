#pragma once

#include <string>

#include "platform/Result.h"
#include "platform/json/Json.h"
#include "vorlane/config/slot/VorlaneAdUnit.h"

namespace vorlane {

// The slot's Google Ad Manager ad unit path and its position name.
class VorlaneAdUnitPath {
 public:
  VorlaneAdUnitPath(std::string path, VorlaneAdUnit adUnit);

  const std::string& path() const { return path_; }
  const VorlaneAdUnit& adUnit() const { return adUnit_; }

  platform::json::Value toJson() const;
  static platform::Result<VorlaneAdUnitPath> fromJson(const platform::json::Value& json);

 private:
  std::string path_;
  VorlaneAdUnit adUnit_;
};

}  // namespace vorlane
