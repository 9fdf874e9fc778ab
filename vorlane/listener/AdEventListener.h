#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "vorlane/util/VorlaneAdEvent.h"

namespace vorlane {

// Event data: text keys ("position", "adUnitPath", "error") to values of any kind. A key
// may be present with no value (an empty std::any), e.g. "position" of a placement
// whose position is none. The library's own values are std::string.
using AdEventData = std::map<std::string, std::any>;

// The app's listener. The library calls it synchronously, on the thread of the part that
// sends the event, and reads nothing back.
class AdEventListener {
 public:
  virtual ~AdEventListener() = default;
  // `data` is absent as a whole for some events (DISABLED_ALL, most banner events).
  virtual void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) = 0;
};

// The text under `key`, or none when the key is absent, has no value or holds no text.
inline std::optional<std::string> textValue(const AdEventData& data, const std::string& key) {
  auto it = data.find(key);
  if (it == data.end()) return std::nullopt;
  if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
  return std::nullopt;
}

}  // namespace vorlane
