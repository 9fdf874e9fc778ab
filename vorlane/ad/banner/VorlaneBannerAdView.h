#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/adserver/AdSize.h"
#include "platform/adserver/BannerView.h"
#include "platform/ui/Coder.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "vorlane/ad/banner/PositionKeyedBanner.h"

namespace vorlane {

// A banner placement that is itself a view. On its first move into a window it builds a
// banner view of the ad-server client, sized for the screen's width and pinned to its own
// bottom centre. loadAd() looks the slot up by position among the configuration's "ios"
// slots and loads a plain request: no bids, no targeting, none of the slot's sizes. Once
// an ad has been received the view refuses every further load.
//
// Used on the main thread, like every view; the callbacks come there too. No lock is taken.
class VorlaneBannerAdView : public platform::View, public platform::BannerViewDelegate, public PositionKeyedBanner {
 public:
  static std::shared_ptr<VorlaneBannerAdView> create(platform::CGRect frame = {});
  // nullptr when the stored layout cannot be decoded.
  static std::shared_ptr<VorlaneBannerAdView> create(const platform::Coder& coder);

  // The first move into a window builds the banner view; nothing else ever does, and no
  // move starts a load.
  void didMoveToWindow() override;

  // Refused (with a log line and nothing else) while loading or once loaded, before the
  // view has been in a window, before the banner view is built, and without a position.
  void loadAd();

  void bannerViewDidReceiveAd(platform::BannerView& bannerView) override;
  void bannerViewDidFailToReceiveAdWithError(platform::BannerView& bannerView, const platform::Error& error) override;

 protected:
  explicit VorlaneBannerAdView(platform::CGRect frame) : View(frame) {}
  explicit VorlaneBannerAdView(const platform::Coder& coder) : View(coder) {}

 private:
  void setupAdViewIfNeeded();

  std::shared_ptr<platform::BannerView> adView_;
  bool didAttachToWindow_ = false;
};

}  // namespace vorlane
