/*
 * Keeps one interstitial for a placement through its life. loadAd() finds the slot whose ad unit
 * position matches. enrichAdRequest() has the shared enrichment build the request on the
 * background pool and hand it to the ad-server loader. loadCompleted() stores the ad and makes the
 * placement its full-screen delegate, and show() presents it; the ad is dropped on dismissal or on
 * a failed presentation. The strings, the held ad and the listener sit behind one mutex, the flags
 * are atomics, and send() reaches the weakly held listener outside the lock.
 */
#include "vorlane/ad/interstitial/VorlaneInterstitialAd.h"

#include "platform/runtime/WeakRegistration.h"

#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/text/UnicodeText.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

namespace {

// Never destroyed: placements may be made and dropped while the process exits.
platform::WeakRegistration<VorlaneInterstitialAd>& sharedPlacement() {
  static auto& registration = *new platform::WeakRegistration<VorlaneInterstitialAd>();
  return registration;
}

}  // namespace

std::shared_ptr<VorlaneInterstitialAd> VorlaneInterstitialAd::create(std::string position) {
  // The constructor is private, so the placement is built with new.
  std::shared_ptr<VorlaneInterstitialAd> placement(new VorlaneInterstitialAd(std::move(position)));
  sharedPlacement().setIfNone(placement);
  return placement;
}

std::shared_ptr<VorlaneInterstitialAd> VorlaneInterstitialAd::shared() {
  return sharedPlacement().get();
}

void VorlaneInterstitialAd::setShared(const std::shared_ptr<VorlaneInterstitialAd>& placement) {
  // Replaces the registration even while a live placement is registered, unlike create().
  sharedPlacement().set(placement);
}

std::optional<std::string> VorlaneInterstitialAd::adUnitPath() const {
  std::lock_guard lock(mutex_);
  return adUnitPath_;
}

void VorlaneInterstitialAd::setAdUnitPath(std::optional<std::string> adUnitPath) {
  std::lock_guard lock(mutex_);
  adUnitPath_ = std::move(adUnitPath);
}

std::string VorlaneInterstitialAd::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

void VorlaneInterstitialAd::setPosition(std::string position) {
  std::lock_guard lock(mutex_);
  position_ = std::move(position);
}

std::optional<std::string> VorlaneInterstitialAd::pageType() const {
  std::lock_guard lock(mutex_);
  return pageType_;
}

void VorlaneInterstitialAd::setPageType(std::optional<std::string> pageType) {
  std::lock_guard lock(mutex_);
  pageType_ = std::move(pageType);
}

std::shared_ptr<AdEventListener> VorlaneInterstitialAd::adEventListener() const {
  std::lock_guard lock(mutex_);
  // lock() gives a strong reference for as long as the caller keeps it, or null once the listener
  // is gone.
  return adEventListener_.lock();
}

void VorlaneInterstitialAd::setAdEventListener(const std::shared_ptr<AdEventListener>& listener) {
  std::lock_guard lock(mutex_);
  adEventListener_ = listener;
}

std::shared_ptr<platform::AdManagerInterstitialAd> VorlaneInterstitialAd::interstitialAd() const {
  std::lock_guard lock(mutex_);
  return interstitialAd_;
}

void VorlaneInterstitialAd::setInterstitialAd(std::shared_ptr<platform::AdManagerInterstitialAd> ad) {
  std::shared_ptr<platform::AdManagerInterstitialAd> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(interstitialAd_, std::move(ad));
  }
  // `previous` may be the last reference; it goes off the lock.
}

void VorlaneInterstitialAd::loadAd() { loadAd(nullptr); }

void VorlaneInterstitialAd::loadAd(AdManagerRequestModifier adRequestModifier) {
  VorlaneLog::i("Loading interstitial ad for " + platform::escapedControls(adUnitPath().value_or("")));
  // The flags change before the lookup, so a held ad from an earlier load reads as not loaded
  // although show() can still present it.
  isLoading_.store(true);
  isLoaded_.store(false);

  // Read once under the lock, so a setPosition() during the loop does not change what is matched.
  const std::string position = this->position();
  // A null configuration falls through to AD_NOT_FOUND, just like a missing slot.
  if (auto config = ConfigFetcher::shared().config()) {
    for (const auto& slot : config->slots()) {
      // The first slot whose ad unit position is canonically equal wins, and adUnitPath() plays no
      // part. That slot is copied, since the loop holds it by const reference.
      if (platform::text::canonicallyEqual(slot.adUnitPath().adUnit().position(), position)) {
        enrichAdRequest(slot, std::move(adRequestModifier));
        return;
      }
    }
  }

  isLoading_.store(false);
  VorlaneLog::w("No ad slot found for adUnit position " + platform::escapedControls(position));
  send(VorlaneAdEvent::AD_NOT_FOUND);
}

void VorlaneInterstitialAd::enrichAdRequest(VorlaneAdSlot adSlot, AdManagerRequestModifier adRequestModifier) {
  EnrichmentPlan<platform::AdManagerRequest> plan;
  // The modifier and the hand-over to the loader run on the background pool, off the caller's
  // thread; no banner for bids is set.
  plan.stepExecutor = postingTo(platform::Services::backgroundPool());
  plan.modifier = std::move(adRequestModifier);
  // The step keeps the placement alive until the request is handed over; the loader's
  // completion does not.
  plan.load = [self = shared_from_this(), slotPath = adSlot.adUnitPath().path()](
                  std::shared_ptr<platform::AdManagerRequest> request) {
    std::weak_ptr<VorlaneInterstitialAd> weakSelf = self;
    platform::AdManagerInterstitialAd::load(
        self->adUnitPath().value_or(slotPath), std::move(request),
        [weakSelf](std::shared_ptr<platform::AdManagerInterstitialAd> ad, std::optional<platform::Error> error) {
          // When the placement is gone, the ad or error is dropped without being seen.
          if (auto placement = weakSelf.lock()) placement->loadCompleted(std::move(ad), std::move(error));
        });
  };
  plan.adapters = {PrebidSdk::shared()};
  vorlane::enrichAdRequest(std::move(adSlot), std::move(plan));
}

void VorlaneInterstitialAd::loadCompleted(std::shared_ptr<platform::AdManagerInterstitialAd> ad,
                                          std::optional<platform::Error> error) {
  // A failed load sends no event and keeps any earlier held ad. Only isLoading drops, because
  // isLoaded is already false from loadAd().
  if (error) {
    VorlaneLog::e("Failed to load interstitial ad with error: " + platform::escapedControls(error->localizedDescription));
    isLoading_.store(false);
    return;
  }
  // Stored before isLoaded turns true, so a caller that sees the flag finds the ad in show().
  setInterstitialAd(ad);
  if (ad) ad->setFullScreenContentDelegate(shared_from_this());
  isLoaded_.store(true);
  isLoading_.store(false);
  // No event here: AD_LOADED goes out when the ad is about to present, not when it arrives.
  VorlaneLog::i("Interstitial ad loaded successfully");
}

void VorlaneInterstitialAd::show(const std::shared_ptr<platform::ViewController>& rootViewController) {
  // The ad stays held after present() until it is dismissed or fails to present, so calling show()
  // again calls present() on it again.
  if (auto ad = interstitialAd()) {
    ad->present(rootViewController);
    return;
  }
  VorlaneLog::w("Attempt to show interstitial before loading");
}

void VorlaneInterstitialAd::adWillPresentFullScreenContent(platform::AdManagerInterstitialAd&) {
  VorlaneLog::i("Interstitial ad presented");
  isLoaded_.store(true);
  isLoading_.store(false);
  send(VorlaneAdEvent::AD_LOADED);
}

void VorlaneInterstitialAd::adDidFailToPresentFullScreenContentWithError(platform::AdManagerInterstitialAd&,
                                                                         const platform::Error& error) {
  VorlaneLog::e("Interstitial ad failed to present with error: " + platform::escapedControls(error.localizedDescription));
  // The event goes out before the state is cleared, so the listener still sees isLoaded true and
  // the ad held.
  send(VorlaneAdEvent::AD_FAILED_TO_LOAD, error.localizedDescription);
  isLoaded_.store(false);
  setInterstitialAd(nullptr);
}

void VorlaneInterstitialAd::adDidRecordImpression(platform::AdManagerInterstitialAd&) {
  VorlaneLog::i("Interstitial ad recorded impression");
  send(VorlaneAdEvent::AD_IMPRESSION);
}

void VorlaneInterstitialAd::adDidRecordClick(platform::AdManagerInterstitialAd&) {
  VorlaneLog::i("Interstitial ad recorded click");
  send(VorlaneAdEvent::AD_CLICKED);
}

void VorlaneInterstitialAd::adDidDismissFullScreenContent(platform::AdManagerInterstitialAd&) {
  VorlaneLog::i("Interstitial ad dismissed");
  isLoaded_.store(false);
  // Cleared before AD_CLOSED, so the listener already sees isLoaded false and no held ad.
  setInterstitialAd(nullptr);
  send(VorlaneAdEvent::AD_CLOSED);
}

void VorlaneInterstitialAd::send(VorlaneAdEvent event, std::optional<std::string> error) const {
  // No lock is held while the listener runs, so it can call back into the placement, such as
  // loadAd() from AD_CLOSED, without blocking on the non-recursive mutex.
  auto listener = adEventListener();
  if (!listener) return;
  // Each event carries "position" as read now, and carries "error" only when one is given, as from
  // a failed presentation.
  AdEventData data{{"position", position()}};
  if (error) data.emplace("error", std::move(*error));
  listener->onAdEvent(event, data);
}

}  // namespace vorlane
