/*
 * Turns a backend's reports into delegate calls on the main thread. Banner events go through
 * deliverToBanner, which posts one task holding the view weakly. When that task runs, it makes the
 * given call only if the view and its delegate are still alive. Full-screen events hand their call
 * to the ad's own deliver(). A null view or ad drops the event before anything is posted.
 * failedToPresent first calls finish() on the ad, and delivers the failure only when that
 * succeeds.
 */
#include "platform/adserver/AdServerEvents.h"

#include <functional>

#include "platform/Services.h"
#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

namespace {

using BannerCall = std::function<void(BannerViewDelegate&, BannerView&)>;

// The view is captured weakly, so a pending event never keeps a banner view alive; if the app
// releases the view before the task runs, the event is dropped.
void deliverToBanner(const std::shared_ptr<BannerView>& bannerView, BannerCall call) {
  if (!bannerView) return;
  Services::mainThread()->post([weakView = std::weak_ptr<BannerView>(bannerView),
                                call = std::move(call)] {
    auto view = weakView.lock();
    if (!view) return;
    // The delegate is looked up when the task runs, not when the event is reported, so a delegate
    // set or cleared in between decides who hears it.
    if (auto delegate = view->delegate()) call(*delegate, *view);
  });
}

}  // namespace

void BannerViewEvents::adReceived(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewDidReceiveAd(v); });
}

void BannerViewEvents::failedToReceiveAd(const std::shared_ptr<BannerView>& bannerView, Error error) {
  // The error is moved into the call, and the call into the posted task, so the task carries the
  // one copy until delivery.
  deliverToBanner(bannerView, [error = std::move(error)](BannerViewDelegate& d, BannerView& v) {
    d.bannerViewDidFailToReceiveAdWithError(v, error);
  });
}

void BannerViewEvents::impressionRecorded(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewDidRecordImpression(v); });
}

void BannerViewEvents::clickRecorded(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewDidRecordClick(v); });
}

void BannerViewEvents::willPresentScreen(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewWillPresentScreen(v); });
}

void BannerViewEvents::willDismissScreen(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewWillDismissScreen(v); });
}

void BannerViewEvents::didDismissScreen(const std::shared_ptr<BannerView>& bannerView) {
  deliverToBanner(bannerView, [](BannerViewDelegate& d, BannerView& v) { d.bannerViewDidDismissScreen(v); });
}

void BannerViewEvents::adSizeWillChange(const std::shared_ptr<BannerView>& bannerView, AdSize adSize) {
  if (!bannerView) return;
  Services::mainThread()->post([weakView = std::weak_ptr<BannerView>(bannerView), adSize] {
    auto view = weakView.lock();
    if (!view) return;
    // The ad-size delegate is called before setAdSize, so adSize() still returns the old size
    // during the callback.
    if (auto delegate = view->adSizeDelegate()) delegate->adViewWillChangeAdSizeTo(*view, adSize);
    // The size is set even when the view has no ad-size delegate.
    view->setAdSize(adSize);
  });
}

void FullScreenAdEvents::willPresent(const std::shared_ptr<AdManagerInterstitialAd>& ad) {
  if (!ad) return;
  ad->deliver([](FullScreenContentDelegate& d, AdManagerInterstitialAd& a) { d.adWillPresentFullScreenContent(a); });
}

void FullScreenAdEvents::impressionRecorded(const std::shared_ptr<AdManagerInterstitialAd>& ad) {
  if (!ad) return;
  ad->deliver([](FullScreenContentDelegate& d, AdManagerInterstitialAd& a) { d.adDidRecordImpression(a); });
}

void FullScreenAdEvents::clickRecorded(const std::shared_ptr<AdManagerInterstitialAd>& ad) {
  if (!ad) return;
  ad->deliver([](FullScreenContentDelegate& d, AdManagerInterstitialAd& a) { d.adDidRecordClick(a); });
}

void FullScreenAdEvents::failedToPresent(const std::shared_ptr<AdManagerInterstitialAd>& ad, Error error) {
  // finish() runs before anything is delivered; when it returns false the failure is dropped,
  // matching the rule that it is ignored when the ad is not presenting.
  if (!ad || !ad->finish()) return;
  ad->deliver([error = std::move(error)](FullScreenContentDelegate& d, AdManagerInterstitialAd& a) {
    d.adDidFailToPresentFullScreenContentWithError(a, error);
  });
}

}  // namespace vorlane::platform
