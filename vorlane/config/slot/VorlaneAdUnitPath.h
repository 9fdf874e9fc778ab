#pragma once

#include <string>
#include <string_view>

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
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneAdUnitPath> fromJson(std::string_view text);

 private:
  std::string path_;
  VorlaneAdUnit adUnit_;
};

}  // namespace vorlane
