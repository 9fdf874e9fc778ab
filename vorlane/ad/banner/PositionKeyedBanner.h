#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/adserver/AdSize.h"
#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"
#include "vorlane/listener/AdEventListener.h"
#include "vorlane/util/VorlaneAdEvent.h"

namespace vorlane {

// The members and helpers that the two banners looked up by position (the view controller
// and the self-contained view) share. Main thread only, like the placements.
class PositionKeyedBanner {
 public:
  // Kept for the app (the view controller also shows it in its first load line).
  const std::optional<std::string>& adUnitPath() const { return adUnitPath_; }
  void setAdUnitPath(std::optional<std::string> value) { adUnitPath_ = std::move(value); }

  // The lookup key, also sent with the events.
  const std::optional<std::string>& position() const { return position_; }
  void setPosition(std::optional<std::string> value) { position_ = std::move(value); }

  // Kept for the app.
  const std::optional<std::string>& pageType() const { return pageType_; }
  void setPageType(std::optional<std::string> value) { pageType_ = std::move(value); }

  bool isLoaded() const { return isLoaded_; }
  void setIsLoaded(bool value) { isLoaded_ = value; }
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool value) { isLoading_ = value; }

  // Held weakly.
  std::shared_ptr<AdEventListener> adEventListener() const { return adEventListener_.lock(); }
  void setAdEventListener(std::weak_ptr<AdEventListener> value) { adEventListener_ = std::move(value); }

  // Told the banner's ad size each time an ad is received.
  const std::function<void(platform::AdSize)>& onLoadedAdSizeChanged() const { return onLoadedAdSizeChanged_; }
  void setOnLoadedAdSizeChanged(std::function<void(platform::AdSize)> value) {
    onLoadedAdSizeChanged_ = std::move(value);
  }

 protected:
  PositionKeyedBanner() = default;
  ~PositionKeyedBanner() = default;
  PositionKeyedBanner(const PositionKeyedBanner&) = delete;
  PositionKeyedBanner& operator=(const PositionKeyedBanner&) = delete;

  // The first slot, in document order, whose ad unit path contains "ios" in any letter
  // case and whose position is canonically equal to `position` (letter case counts). None
  // when there is no configuration or no such slot.
  static std::optional<VorlaneAdSlot> findIosSlot(const std::shared_ptr<const VorlaneConfiguration>& config,
                                                  const std::string& position);

  // {"position": position()}; the key stays, with no value, when there is no position.
  AdEventData positionData() const;
  // Sends the event when the listener is still there.
  void send(VorlaneAdEvent event, AdEventData data) const;
  // Calls onLoadedAdSizeChanged when set.
  void reportLoadedAdSize(platform::AdSize size) const;

 private:
  std::optional<std::string> adUnitPath_;
  std::optional<std::string> position_;
  std::optional<std::string> pageType_;
  bool isLoaded_ = false;
  bool isLoading_ = false;
  std::weak_ptr<AdEventListener> adEventListener_;
  std::function<void(platform::AdSize)> onLoadedAdSizeChanged_;
};

}  // namespace vorlane
