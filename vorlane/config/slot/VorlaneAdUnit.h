#pragma once

#include <string>

#include "platform/Result.h"
#include "platform/json/Json.h"

namespace vorlane {

// Holds the position name by which position-keyed placements find their slot.
class VorlaneAdUnit {
 public:
  explicit VorlaneAdUnit(std::string position);

  const std::string& position() const { return position_; }

  platform::json::Value toJson() const;
  static platform::Result<VorlaneAdUnit> fromJson(const platform::json::Value& json);

 private:
  std::string position_;
};

}  // namespace vorlane
