#pragma once

#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/json/Json.h"
#include "vorlane/config/prebid/VorlaneAdSlotSdkParams.h"
#include "vorlane/config/slot/VorlaneAdSize.h"
#include "vorlane/config/slot/VorlaneAdUnitPath.h"

namespace vorlane {

// One ad slot of the configuration. A value: copies share the size objects.
class VorlaneAdSlot {
 public:
  // Every element of `sizes` must be a size object (none is null).
  VorlaneAdSlot(VorlaneAdUnitPath adUnitPath, std::vector<std::shared_ptr<VorlaneAdSize>> sizes,
                VorlaneAdSlotSdkParams sdk);

  const VorlaneAdUnitPath& adUnitPath() const { return adUnitPath_; }
  // In document order; the first is the slot's primary size. May be empty.
  const std::vector<std::shared_ptr<VorlaneAdSize>>& sizes() const { return sizes_; }
  const VorlaneAdSlotSdkParams& sdk() const { return sdk_; }

  platform::json::Value toJson() const;
  // Makes new size objects, one per element of "sizes".
  // Reads a JSON text that holds one object, under the coding rule.
  static platform::Result<VorlaneAdSlot> fromJson(std::string_view text);

 private:
  VorlaneAdUnitPath adUnitPath_;
  std::vector<std::shared_ptr<VorlaneAdSize>> sizes_;
  VorlaneAdSlotSdkParams sdk_;
};

// The slot's default textual form, as the "Loaded ad slot " log lines show it: type names
// with members and values, texts quoted, each size as its type name alone.
std::string describe(const VorlaneAdSlot& slot);

}  // namespace vorlane
