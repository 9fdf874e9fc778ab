/*
 * Implements the helpers that both position-keyed banners share: the slot lookup by position, the
 * event data that carries the position, and the calls to the weakly held listener and the size
 * callback.
 */
#include "vorlane/ad/banner/PositionKeyedBanner.h"

#include "platform/text/UnicodeText.h"

namespace vorlane {

std::optional<VorlaneAdSlot> PositionKeyedBanner::findIosSlot(const std::shared_ptr<const VorlaneConfiguration>& config,
                                                              const std::string& position) {
  if (!config) return std::nullopt;
  for (const auto& slot : config->slots()) {
    const auto& path = slot.adUnitPath();
    // Only the path is lowercased, so "IOS" in a path matches, while the position check below
    // still compares letter case.
    if (!platform::text::containsCanonically(platform::text::lowercased(path.path()), "ios")) continue;
    if (platform::text::canonicallyEqual(path.adUnit().position(), position)) return slot;
  }
  return std::nullopt;
}

AdEventData PositionKeyedBanner::positionData() const {
  AdEventData data;
  data["position"] = position_ ? std::any(*position_) : std::any();
  return data;
}

void PositionKeyedBanner::send(VorlaneAdEvent event, AdEventData data) const {
  // lock() gives null once the app's listener is destroyed, so any later event is dropped without
  // a trace.
  if (auto listener = adEventListener_.lock()) listener->onAdEvent(event, std::move(data));
}

void PositionKeyedBanner::reportLoadedAdSize(platform::AdSize size) const {
  // A copy: the app may replace the callback from inside it.
  if (auto callback = onLoadedAdSizeChanged_) callback(size);
}

}  // namespace vorlane
