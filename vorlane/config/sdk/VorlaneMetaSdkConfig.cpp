/*
 * Holds the Meta section's switch and writes it through the shared enabled-only writer, the same
 * shape the InMobi section uses.
 */
#include "vorlane/config/sdk/VorlaneMetaSdkConfig.h"

#include "vorlane/config/CodingRule.h"

namespace vorlane {

VorlaneMetaSdkConfig::VorlaneMetaSdkConfig(bool enabled) : enabled_(enabled) {}

platform::json::Value VorlaneMetaSdkConfig::toJson() const {
  return coding::writeEnabledOnly(enabled_);
}

}  // namespace vorlane
