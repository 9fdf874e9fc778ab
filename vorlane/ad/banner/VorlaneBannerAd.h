#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/adserver/AdSize.h"
#include "platform/adserver/BannerView.h"
#include "platform/ui/Coder.h"
#include "platform/ui/View.h"
#include "vorlane/ad/RequestEnrichment.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"
#include "vorlane/listener/AdEventListener.h"

namespace vorlane {

// The banner placement that is itself a container view. The app creates it with an ad unit
// path, puts it into its view tree, sets a listener and loads it; each load looks the slot
// up by that path in the configuration held at that moment, sets the banner view up inside
// the placement (pinned to the bottom of its safe area, centred), gathers bids and loads
// the request into the banner view. What happens then reaches the flags, the listener and
// the log through the banner view's callbacks. It never loads by itself, retries or
// refreshes.
//
// A main-thread object like every view: created, loaded and read on the main thread, where
// the ad-server client also calls it back. Owned through std::shared_ptr (create()).
class VorlaneBannerAd : public platform::View,
                        public platform::BannerViewDelegate,
                        public platform::AdSizeDelegate {
 public:
  // A zero-frame placement for that path. It becomes shared() when shared() holds no live
  // placement at this moment; a live one, made here before or set by the app, stays.
  static std::shared_ptr<VorlaneBannerAd> create(std::optional<std::string> adUnitPath);
  // From a stored layout, with no path yet (the app sets it before loading); nullptr when
  // the layout cannot be decoded. Never becomes shared().
  static std::shared_ptr<VorlaneBannerAd> create(const platform::Coder& coder);

  // The lookup key, compared with each slot's path; also the banner's ad unit id and the
  // "adUnitPath" of AD_NOT_FOUND.
  const std::optional<std::string>& adUnitPath() const { return adUnitPath_; }
  void setAdUnitPath(std::optional<std::string> adUnitPath) { adUnitPath_ = std::move(adUnitPath); }

  // An ad has been received since the last load began.
  bool isLoaded() const { return isLoaded_; }
  void setIsLoaded(bool value) { isLoaded_ = value; }
  // A load is under way.
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool value) { isLoading_ = value; }

  // The banner that every load configures and fills: a standard 320 by 50 banner made with
  // the placement, which is its delegate and ad-size delegate from the start, kept out of
  // the placement until a load finds a slot with sizes. Setting it only replaces the
  // reference (the view tree and the delegates are left as they are); it always holds a
  // banner view, so nullptr is ignored.
  std::shared_ptr<platform::BannerView> adView() const { return adView_; }
  void setAdView(std::shared_ptr<platform::BannerView> adView);

  // Held weakly: the placement never keeps its listener alive.
  std::shared_ptr<AdEventListener> adEventListener() const { return adEventListener_.lock(); }
  void setAdEventListener(const std::shared_ptr<AdEventListener>& listener) { adEventListener_ = listener; }

  // The class-wide registration: a weak reference, so none once its placement is gone.
  static std::shared_ptr<VorlaneBannerAd> shared();
  static void setShared(const std::shared_ptr<VorlaneBannerAd>& placement);

  // Looks the slot up, starts the enrichment, sets the banner view up and returns; the
  // enrichment runs on the main thread after this call. The modifier gets the built
  // request, bid targeting written, and returns the request to load.
  void loadAd();
  void loadAd(AdRequestModifier adRequestModifier);

  // The ad-server client's callbacks.
  void adViewWillChangeAdSizeTo(platform::BannerView& bannerView, platform::AdSize adSize) override;
  void bannerViewDidReceiveAd(platform::BannerView& bannerView) override;
  void bannerViewDidFailToReceiveAdWithError(platform::BannerView& bannerView,
                                             const platform::Error& error) override;
  void bannerViewDidRecordImpression(platform::BannerView& bannerView) override;
  void bannerViewDidDismissScreen(platform::BannerView& bannerView) override;
  void bannerViewDidRecordClick(platform::BannerView& bannerView) override;

 protected:
  explicit VorlaneBannerAd(std::optional<std::string> adUnitPath);
  explicit VorlaneBannerAd(const platform::Coder& coder);

 private:
  std::shared_ptr<VorlaneBannerAd> sharedPlacement();
  void listenToAdView();
  void setupAdView(const VorlaneAdSlot& vorlaneAdSlot);
  void enrichAdRequest(VorlaneAdSlot adSlot, AdRequestModifier adRequestModifier);
  std::shared_ptr<platform::ViewController> findRootViewController();
  void send(VorlaneAdEvent event, std::optional<AdEventData> data = std::nullopt) const;

  std::optional<std::string> adUnitPath_;
  bool isLoaded_ = false;
  bool isLoading_ = false;
  std::shared_ptr<platform::BannerView> adView_ = platform::BannerView::create(platform::kAdSizeBanner);
  std::weak_ptr<AdEventListener> adEventListener_;
};

}  // namespace vorlane
