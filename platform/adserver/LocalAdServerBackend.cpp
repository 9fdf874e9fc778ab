/*
 * Answers every request locally and at once. Banners and interstitial loads are checked for an ad
 * unit, and banners also for a usable size, before being filled. Presentations swap the ad into
 * onScreen_ under the mutex.
 */
#include "platform/adserver/LocalAdServerBackend.h"

#include <utility>

#include "platform/adserver/AdServerError.h"

namespace vorlane::platform {

void LocalAdServerBackend::loadBanner(const std::shared_ptr<BannerView>& bannerView,
                                      const std::shared_ptr<AdRequest>& /*request*/) {
  const auto& adUnitID = bannerView->adUnitID();
  // A missing id and an empty id both fail the same way; the request itself is never read.
  if (!adUnitID || adUnitID->empty()) {
    BannerViewEvents::failedToReceiveAd(
        bannerView, adServerError(AdServerErrorCode::InvalidRequest, "Ad unit ID is missing."));
    return;
  }
  CGSize size = bannerView->adSize().size;
  // Written as a negated conjunction so that a NaN width or height also fails, since comparisons
  // with NaN are false.
  if (!(size.width > 0 && size.height > 0)) {
    BannerViewEvents::failedToReceiveAd(
        bannerView, adServerError(AdServerErrorCode::InvalidRequest, "Invalid ad size."));
    return;
  }
  // Each call posts its own main-thread task, so the delegate hears received before the
  // impression.
  BannerViewEvents::adReceived(bannerView);
  BannerViewEvents::impressionRecorded(bannerView);
}

void LocalAdServerBackend::loadInterstitial(const InterstitialLoad& load) {
  if (load.adUnitPath().empty()) {
    load.fail(adServerError(AdServerErrorCode::InvalidRequest, "Ad unit ID is missing."));
    return;
  }
  load.fill();
}

void LocalAdServerBackend::presentInterstitial(
    const std::shared_ptr<AdManagerInterstitialAd>& ad,
    const std::shared_ptr<ViewController>& /*rootViewController*/) {
  // Holds the previous ad so its last reference can drop after the lock is released rather than
  // while mutex_ is held.
  std::shared_ptr<AdManagerInterstitialAd> former;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    former = std::exchange(onScreen_, ad);
  }
  // Both events are reported outside the lock.
  FullScreenAdEvents::willPresent(ad);
  FullScreenAdEvents::impressionRecorded(ad);
}

}  // namespace vorlane::platform
