#pragma once

#include "platform/json/Json.h"

namespace vorlane {

// What the three SDK sections share: a read-only switch, and a JSON form.
class VorlaneSdkConfig {
 public:
  virtual ~VorlaneSdkConfig() = default;
  virtual bool enabled() const = 0;
  virtual platform::json::Value toJson() const = 0;
};

}  // namespace vorlane
