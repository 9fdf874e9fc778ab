/*
 * Holds the InMobi section's switch and writes it through the shared enabled-only writer, the
 * shape the reader expects.
 */
#include "vorlane/config/sdk/VorlaneInMobiSdkConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneInMobiSdkConfig::VorlaneInMobiSdkConfig(bool enabled) : enabled_(enabled) {}

platform::json::Value VorlaneInMobiSdkConfig::toJson() const {
  return coding::writeEnabledOnly(enabled_);
}

}  // namespace vorlane
