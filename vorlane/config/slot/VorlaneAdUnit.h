#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/json/Json.h"

namespace vorlane {

// Holds the position name by which position-keyed placements find their slot.
class VorlaneAdUnit {
 public:
  explicit VorlaneAdUnit(std::string position);

  const std::string& position() const { return position_; }

  platform::json::Value toJson() const;
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneAdUnit> fromJson(std::string_view text);

 private:
  std::string position_;
};

}  // namespace vorlane
