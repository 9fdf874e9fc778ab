/*
 * Implements the banner view looked up by position. When it first reaches a window, it builds an
 * anchored adaptive banner pinned to its bottom centre. loadAd() then finds the ios slot for its
 * position and loads a plain request into that banner, with no bids.
 */
#include "vorlane/ad/banner/VorlaneBannerAdView.h"

#include <utility>

#include "platform/adserver/AdRequest.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vorlane/config/ConfigFetcher.h"
#include "platform/text/QuotedText.h"
#include "vorlane/util/VorlaneLog.h"

namespace vorlane {

std::shared_ptr<VorlaneBannerAdView> VorlaneBannerAdView::create(platform::CGRect frame) {
  return std::shared_ptr<VorlaneBannerAdView>(new VorlaneBannerAdView(frame));
}

std::shared_ptr<VorlaneBannerAdView> VorlaneBannerAdView::create(const platform::Coder& coder) {
  return keepIfDecoded(std::shared_ptr<VorlaneBannerAdView>(new VorlaneBannerAdView(coder)));
}

void VorlaneBannerAdView::didMoveToWindow() {
  View::didMoveToWindow();
  // The flag is never cleared, so leaving a window and entering one again does not repeat the
  // setup.
  if (window() && !didAttachToWindow_) {
    didAttachToWindow_ = true;
    setupAdViewIfNeeded();
  }
}

void VorlaneBannerAdView::setupAdViewIfNeeded() {
  if (adView_) return;
  // The screen's width, not this view's.
  const double width = platform::Screen::main()->bounds().size.width;
  adView_ = platform::BannerView::create(platform::currentOrientationAnchoredAdaptiveBannerAdSize(width));
  addSubview(adView_);
  adView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({
      adView_->centerXAnchor().constraintEqualTo(centerXAnchor()),
      adView_->bottomAnchor().constraintEqualTo(bottomAnchor()),
  });
}

void VorlaneBannerAdView::loadAd() {
  // Once an ad has been received, isLoaded stays true, so every later call is skipped until the
  // app calls setIsLoaded(false).
  if (isLoading() || isLoaded()) {
    VorlaneLog::i("Ad is already loading or has been loaded. Skipping request.");
    return;
  }
  // Nothing is queued here: the load happens only if loadAd is called again after the view has
  // reached a window.
  if (!didAttachToWindow_) {
    VorlaneLog::i("View not yet in window \u2014 delaying ad load.");
    return;
  }
  if (!adView_) {
    VorlaneLog::w("adView not initialized yet.");
    return;
  }
  if (!position()) {
    VorlaneLog::w("Position missing when trying to load banner ad.");
    return;
  }
  const std::string position = *this->position();
  setIsLoading(true);
  VorlaneLog::i("Loading ad for position " + platform::escapedControls(position));

  const auto slot = findIosSlot(ConfigFetcher::shared().config(), position);
  if (!slot) {
    setIsLoading(false);
    VorlaneLog::w("No ad slot found for " + platform::escapedControls(position));
    send(VorlaneAdEvent::AD_NOT_FOUND, positionData());
    return;
  }
  // The ad unit id comes from the matched slot's path.
  adView_->setAdUnitID(slot->adUnitPath().path());
  adView_->setDelegate(std::static_pointer_cast<VorlaneBannerAdView>(shared_from_this()));
  auto currentWindow = window();
  adView_->setRootViewController(currentWindow ? currentWindow->rootViewController() : nullptr);
  adView_->load(platform::AdRequest::create());
}

void VorlaneBannerAdView::bannerViewDidReceiveAd(platform::BannerView& bannerView) {
  setIsLoaded(true);
  setIsLoading(false);
  VorlaneLog::i("Banner loaded successfully.");
  // The app's size callback runs before the listener hears AD_LOADED.
  reportLoadedAdSize(bannerView.adSize());
  send(VorlaneAdEvent::AD_LOADED, positionData());
}

void VorlaneBannerAdView::bannerViewDidFailToReceiveAdWithError(platform::BannerView&, const platform::Error& error) {
  setIsLoading(false);
  VorlaneLog::w("Banner failed: " + platform::escapedControls(error.localizedDescription));
  // The failure event carries only the error text, not positionData().
  send(VorlaneAdEvent::AD_FAILED_TO_LOAD, AdEventData{{"error", error.localizedDescription}});
}

}  // namespace vorlane
