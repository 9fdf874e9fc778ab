#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/adserver/AdRequest.h"
#include "platform/adserver/AdSize.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vorlane::platform {

class BannerView;

// Told what happens to a banner view's ads. Each callback comes on the main thread, as a
// task of its own posted through Services::mainThread(), and only when both the banner view
// and the delegate are alive at that moment; no lock of the client is held during it.
// How often: as often as the backend reports the event (a refresh is one more "received",
// a failure may follow an ad). Override the callbacks you want; the others do nothing.
class BannerViewDelegate {
 public:
  virtual ~BannerViewDelegate() = default;
  virtual void bannerViewDidReceiveAd(BannerView&) {}
  virtual void bannerViewDidFailToReceiveAdWithError(BannerView&, const Error&) {}
  virtual void bannerViewDidRecordImpression(BannerView&) {}
  virtual void bannerViewDidRecordClick(BannerView&) {}
  virtual void bannerViewWillPresentScreen(BannerView&) {}
  virtual void bannerViewWillDismissScreen(BannerView&) {}
  virtual void bannerViewDidDismissScreen(BannerView&) {}
};

// Told before a banner view takes another ad size (the server filled it with one of its
// accepted sizes). Same delivery rules as BannerViewDelegate; the banner view's adSize()
// still gives the old size during the call and the new one right after it.
class AdSizeDelegate {
 public:
  virtual ~AdSizeDelegate() = default;
  virtual void adViewWillChangeAdSizeTo(BannerView&, AdSize) {}
};

// A view that shows banner ads of the ad-server client. Main thread only, like every view.
// Its intrinsic size is its ad size, so a layout pass that pins it by position keeps it
// at that size.
class BannerView : public View {
 public:
  // A banner view of that ad size at `origin`, its frame sized to the ad size.
  static std::shared_ptr<BannerView> create(AdSize adSize = kAdSizeBanner, CGPoint origin = {});

  const std::optional<std::string>& adUnitID() const { return adUnitID_; }
  void setAdUnitID(std::optional<std::string> adUnitID) { adUnitID_ = std::move(adUnitID); }

  AdSize adSize() const { return adSize_; }
  // Also gives the frame that size, keeping its origin.
  void setAdSize(AdSize adSize);

  // The sizes the server may fill; empty means only adSize().
  const std::vector<AdSizeValue>& validAdSizes() const { return validAdSizes_; }
  void setValidAdSizes(std::vector<AdSizeValue> sizes) { validAdSizes_ = std::move(sizes); }

  // The controller to present the ad's screens from; held weakly.
  std::shared_ptr<ViewController> rootViewController() const { return rootViewController_.lock(); }
  void setRootViewController(const std::shared_ptr<ViewController>& controller) {
    rootViewController_ = controller;
  }

  // Both held weakly: the banner view never keeps a delegate alive.
  std::shared_ptr<BannerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<BannerViewDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<AdSizeDelegate> adSizeDelegate() const { return adSizeDelegate_.lock(); }
  void setAdSizeDelegate(const std::shared_ptr<AdSizeDelegate>& delegate) { adSizeDelegate_ = delegate; }

  // Hands the request to the installed AdServerBackend, on the calling (main) thread, and
  // returns; the outcome reaches the delegates later. nullptr loads a new, empty AdRequest.
  // Every call is a load of its own; nothing is checked here (the backend answers an
  // unusable banner, one without an ad unit id say, with a failure).
  void load(std::shared_ptr<AdRequest> request);
  // The request of the latest load() (after the nullptr substitution); nullptr before any.
  std::shared_ptr<AdRequest> lastRequest() const { return lastRequest_; }

  std::optional<CGSize> intrinsicContentSize() const override { return adSize_.size; }

 protected:
  explicit BannerView(AdSize adSize, CGPoint origin = {})
      : View(CGRect{origin, adSize.size}), adSize_(adSize) {}

 private:
  std::optional<std::string> adUnitID_;
  AdSize adSize_;
  std::vector<AdSizeValue> validAdSizes_;
  std::weak_ptr<ViewController> rootViewController_;
  std::weak_ptr<BannerViewDelegate> delegate_;
  std::weak_ptr<AdSizeDelegate> adSizeDelegate_;
  std::shared_ptr<AdRequest> lastRequest_;
};

}  // namespace vorlane::platform
