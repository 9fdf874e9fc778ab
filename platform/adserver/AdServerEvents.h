#pragma once

#include <memory>

#include "platform/Error.h"
#include "platform/adserver/AdManagerInterstitialAd.h"
#include "platform/adserver/AdSize.h"
#include "platform/adserver/BannerView.h"

namespace vorlane::platform {

// How a backend reports what happens to a banner view's ads. Callable from any thread; each
// call posts one task to Services::mainThread() that calls the delegate there, when the
// banner view and its delegate are still alive then (the view is held weakly meanwhile).
struct BannerViewEvents {
  static void adReceived(const std::shared_ptr<BannerView>& bannerView);
  static void failedToReceiveAd(const std::shared_ptr<BannerView>& bannerView, Error error);
  static void impressionRecorded(const std::shared_ptr<BannerView>& bannerView);
  static void clickRecorded(const std::shared_ptr<BannerView>& bannerView);
  static void willPresentScreen(const std::shared_ptr<BannerView>& bannerView);
  static void willDismissScreen(const std::shared_ptr<BannerView>& bannerView);
  static void didDismissScreen(const std::shared_ptr<BannerView>& bannerView);
  // Tells the ad-size delegate (when alive), then sets the banner view's ad size, in the
  // same main-thread task; the size changes even without a delegate.
  static void adSizeWillChange(const std::shared_ptr<BannerView>& bannerView, AdSize adSize);
};

// How a backend reports a presentation. Same delivery rules, for the ad and its
// full-screen delegate. A dismissal is AdManagerInterstitialAd::dismiss().
struct FullScreenAdEvents {
  static void willPresent(const std::shared_ptr<AdManagerInterstitialAd>& ad);
  static void impressionRecorded(const std::shared_ptr<AdManagerInterstitialAd>& ad);
  static void clickRecorded(const std::shared_ptr<AdManagerInterstitialAd>& ad);
  // Ends the presentation (the ad is used up); ignored when the ad is not presenting.
  static void failedToPresent(const std::shared_ptr<AdManagerInterstitialAd>& ad, Error error);
};

}  // namespace vorlane::platform
