#pragma once

#include <memory>

#include "platform/adserver/AdManagerInterstitialAd.h"
#include "platform/adserver/AdRequest.h"
#include "platform/adserver/AdServerEvents.h"
#include "platform/adserver/BannerView.h"
#include "platform/adserver/InitializationStatus.h"
#include "platform/ui/ViewController.h"

namespace vorlane::platform {

// Decides what the ad-server client's requests get: which ads, which failures, and when.
// Installed through Services::setAdServerBackend(); the default is LocalAdServerBackend.
// Tests install a scripted one. An implementation must be safe to call from any thread.
class AdServerBackend {
 public:
  virtual ~AdServerBackend() = default;

  // MobileAds::start(), on the caller's thread (any). The status goes to the start's
  // completion, which MobileAds posts to the main thread. The base reports the client's
  // own adapter ready.
  virtual InitializationStatus start();

  // BannerView::load(), on the main thread, inside that call. Answer through
  // BannerViewEvents, at once or later, from any thread, as often as the ad's life calls
  // for; or never (a load held).
  virtual void loadBanner(const std::shared_ptr<BannerView>& bannerView,
                          const std::shared_ptr<AdRequest>& request) = 0;

  // AdManagerInterstitialAd::load(), on the caller's thread (any). Answer once through
  // `load` (fill or fail), at once or later, from any thread; or never (a load held).
  virtual void loadInterstitial(const InterstitialLoad& load) = 0;

  // AdManagerInterstitialAd::present() of a ready ad, now presenting; on the caller's (main)
  // thread. Keep the ad alive while it is on screen (the app may let go of it). Report
  // through FullScreenAdEvents; the presentation ends with the ad's dismiss() (the user
  // closing it) or FullScreenAdEvents::failedToPresent().
  virtual void presentInterstitial(const std::shared_ptr<AdManagerInterstitialAd>& ad,
                                   const std::shared_ptr<ViewController>& rootViewController) = 0;
};

}  // namespace vorlane::platform
