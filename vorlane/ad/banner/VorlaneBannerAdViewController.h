#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/adserver/AdSize.h"
#include "platform/adserver/BannerView.h"
#include "platform/ui/Coder.h"
#include "platform/ui/ViewController.h"
#include "vorlane/ad/RequestEnrichment.h"
#include "vorlane/ad/banner/PositionKeyedBanner.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"

namespace vorlane {

// The banner placement as a view controller: its view hosts one banner view of the
// ad-server client, pinned to the view's bottom centre. The app sets `position` (and, as
// a rule, a listener) and calls loadAd(); the slot is looked up by position among the
// configuration's "ios" slots, the banner view is configured from it, and the request,
// enriched with the header-bidding targeting, is loaded into the banner view.
//
// A main-thread object: every operation, the enrichment's steps (but the bid requests)
// and the banner-view callbacks run on the main thread. No lock is taken.
class VorlaneBannerAdViewController : public platform::ViewController,
                                      public platform::BannerViewDelegate,
                                      public PositionKeyedBanner {
 public:
  static std::shared_ptr<VorlaneBannerAdViewController> create(
      std::optional<std::string> nibName = std::nullopt, std::optional<platform::Bundle> bundle = std::nullopt);
  // nullptr when the stored layout cannot be decoded.
  static std::shared_ptr<VorlaneBannerAdViewController> create(const platform::Coder& coder);

  // The hosted banner view, built when the controller's view loads; held strongly.
  const std::shared_ptr<platform::BannerView>& adView() const { return adView_; }
  void setAdView(std::shared_ptr<platform::BannerView> value) { adView_ = std::move(value); }

  // Builds the banner view, sized for the width of the view's safe area, with the
  // controller as its delegate; not added yet.
  void viewDidLoad() override;

  // Looks the slot up, configures the banner view and starts the enrichment, which loads
  // the request after this call has returned. The modifier gets the request with the bid
  // targeting and returns the one to load. A load that finds no banner view in adView, at
  // the setup or when the request is ready, ends: isLoading false and AD_FAILED_TO_LOAD.
  void loadAd();
  void loadAd(AdRequestModifier adRequestModifier);

  void bannerViewDidReceiveAd(platform::BannerView& bannerView) override;
  void bannerViewDidFailToReceiveAdWithError(platform::BannerView& bannerView, const platform::Error& error) override;
  void bannerViewDidRecordImpression(platform::BannerView& bannerView) override;
  void bannerViewWillPresentScreen(platform::BannerView& bannerView) override;
  void bannerViewWillDismissScreen(platform::BannerView& bannerView) override;
  void bannerViewDidDismissScreen(platform::BannerView& bannerView) override;
  void bannerViewDidRecordClick(platform::BannerView& bannerView) override;

 protected:
  explicit VorlaneBannerAdViewController(std::optional<std::string> nibName = std::nullopt,
                                         std::optional<platform::Bundle> bundle = std::nullopt)
      : ViewController(std::move(nibName), std::move(bundle)) {}
  explicit VorlaneBannerAdViewController(const platform::Coder& coder) : ViewController(coder) {}

 private:
  // False when there is no banner view to configure (the load has then been ended).
  bool setupAdView(const VorlaneAdSlot& vorlaneAdSlot);
  void enrichAdRequest(VorlaneAdSlot adSlot, AdRequestModifier adRequestModifier);
  // A load that finds no banner view to go into ends here, with a failure.
  void endLoadWithoutBannerView();
  std::shared_ptr<VorlaneBannerAdViewController> self();

  std::shared_ptr<platform::BannerView> adView_;
};

}  // namespace vorlane
