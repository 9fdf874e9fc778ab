#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/adserver/AdManagerInterstitialAd.h"
#include "platform/ui/ViewController.h"
#include "vorlane/ad/RequestEnrichment.h"
#include "vorlane/config/slot/VorlaneAdSlot.h"
#include "vorlane/listener/AdEventListener.h"

namespace vorlane {

// The full-screen placement: finds its slot by position, loads an interstitial with the
// slot's bids as targeting, holds it until shown, and tells its listener what the ad does.
//
// Bound to no thread: loadAd() works on the caller's thread, the request is built and
// handed to the loader on the background pool, and the load completion and the full-screen
// callbacks come on the thread the ad-server client uses (the main thread). Every member is
// safe to read and write from any thread; no listener is called under the placement's lock.
class VorlaneInterstitialAd : public platform::FullScreenContentDelegate,
                              public std::enable_shared_from_this<VorlaneInterstitialAd> {
 public:
  // Registers the new placement as shared() when no live one is registered.
  static std::shared_ptr<VorlaneInterstitialAd> create(std::string position);

  // Held weakly: none once the registered placement is gone.
  static std::shared_ptr<VorlaneInterstitialAd> shared();
  static void setShared(const std::shared_ptr<VorlaneInterstitialAd>& placement);

  VorlaneInterstitialAd(const VorlaneInterstitialAd&) = delete;
  VorlaneInterstitialAd& operator=(const VorlaneInterstitialAd&) = delete;
  ~VorlaneInterstitialAd() override = default;

  // When set, loaded in place of the slot's ad unit path; read when the request is handed
  // to the loader, so a value set after loadAd() still counts. Never used for the lookup.
  std::optional<std::string> adUnitPath() const;
  void setAdUnitPath(std::optional<std::string> adUnitPath);

  // The lookup key, and "position" in every event.
  std::string position() const;
  void setPosition(std::string position);

  // Kept for the app; the placement never reads it.
  std::optional<std::string> pageType() const;
  void setPageType(std::optional<std::string> pageType);

  // An ad is held and ready, or being presented.
  bool isLoaded() const { return isLoaded_.load(); }
  void setIsLoaded(bool isLoaded) { isLoaded_.store(isLoaded); }

  // A load is under way.
  bool isLoading() const { return isLoading_.load(); }
  void setIsLoading(bool isLoading) { isLoading_.store(isLoading); }

  // Held weakly.
  std::shared_ptr<AdEventListener> adEventListener() const;
  void setAdEventListener(const std::shared_ptr<AdEventListener>& listener);

  // Looks the slot up by position in the configuration held now and starts a load; a held
  // ad stays until a later load replaces it. Without a slot: AD_NOT_FOUND.
  void loadAd();
  // The modifier gets the built request, bid targeting written, on the background pool.
  void loadAd(AdManagerRequestModifier adRequestModifier);

  // Presents the held ad from the controller; without one only a warning is logged.
  void show(const std::shared_ptr<platform::ViewController>& rootViewController);

  // Full-screen callbacks of the held ad.
  void adWillPresentFullScreenContent(platform::AdManagerInterstitialAd& ad) override;
  void adDidFailToPresentFullScreenContentWithError(platform::AdManagerInterstitialAd& ad,
                                                    const platform::Error& error) override;
  void adDidRecordImpression(platform::AdManagerInterstitialAd& ad) override;
  void adDidRecordClick(platform::AdManagerInterstitialAd& ad) override;
  void adDidDismissFullScreenContent(platform::AdManagerInterstitialAd& ad) override;

 private:
  explicit VorlaneInterstitialAd(std::string position) : position_(std::move(position)) {}

  void enrichAdRequest(VorlaneAdSlot adSlot, AdManagerRequestModifier adRequestModifier);
  void loadCompleted(std::shared_ptr<platform::AdManagerInterstitialAd> ad,
                     std::optional<platform::Error> error);
  std::shared_ptr<platform::AdManagerInterstitialAd> interstitialAd() const;
  void setInterstitialAd(std::shared_ptr<platform::AdManagerInterstitialAd> ad);
  void send(VorlaneAdEvent event, std::optional<std::string> error = std::nullopt) const;

  mutable std::mutex mutex_;
  std::optional<std::string> adUnitPath_;
  std::string position_;
  std::optional<std::string> pageType_;
  std::atomic<bool> isLoaded_{false};
  std::atomic<bool> isLoading_{false};
  std::shared_ptr<platform::AdManagerInterstitialAd> interstitialAd_;
  std::weak_ptr<AdEventListener> adEventListener_;
};

}  // namespace vorlane
