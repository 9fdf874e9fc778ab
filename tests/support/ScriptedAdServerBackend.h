#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/adserver/AdServerBackend.h"

namespace vorlane::testing {

// An ad-server backend the test drives. It records every call and answers nothing by itself:
// each load and each presentation is held until the test answers it through its record.
// Answers reach delegates and completions as the real client's do (posted to the main
// thread). Safe across threads.
class ScriptedAdServerBackend : public platform::AdServerBackend {
 public:
  struct BannerLoad {
    std::weak_ptr<platform::BannerView> bannerView;
    std::optional<std::string> adUnitID;                     // as the banner had it at load()
    std::optional<platform::CustomTargeting> customTargeting;  // copied at load()
    std::shared_ptr<platform::AdRequest> request;

    // Each posts one callback for the banner view (nothing when it is gone).
    void receiveAd() const;
    void failToReceiveAd(platform::Error error) const;
    void recordImpression() const;
    void recordClick() const;
    void presentScreen() const;  // will present a screen
    void dismissScreen() const;  // will dismiss, then did dismiss a screen
    void changeAdSize(platform::AdSize adSize) const;
  };

  struct InterstitialLoad {
    std::string adUnitPath;
    std::optional<platform::CustomTargeting> customTargeting;  // copied at load()
    std::shared_ptr<platform::AdManagerRequest> request;
    platform::InterstitialLoad load;
    std::thread::id thread;  // that called the loader

    std::shared_ptr<platform::AdManagerInterstitialAd> fill() const { return load.fill(); }
    void fail(platform::Error error) const { load.fail(std::move(error)); }
  };

  // Keeps the ad alive, as the backend must while the ad is on screen.
  struct Presentation {
    std::shared_ptr<platform::AdManagerInterstitialAd> ad;
    std::weak_ptr<platform::ViewController> rootViewController;

    void willPresent() const;
    void recordImpression() const;
    void recordClick() const;
    void failToPresent(platform::Error error) const;
    void dismiss() const { ad->dismiss(); }
  };

  platform::InitializationStatus start() override;
  void loadBanner(const std::shared_ptr<platform::BannerView>& bannerView,
                  const std::shared_ptr<platform::AdRequest>& request) override;
  void loadInterstitial(const platform::InterstitialLoad& load) override;
  void presentInterstitial(const std::shared_ptr<platform::AdManagerInterstitialAd>& ad,
                           const std::shared_ptr<platform::ViewController>& rootViewController) override;

  std::size_t startCount() const;
  std::vector<BannerLoad> bannerLoads() const;
  std::size_t bannerLoadCount() const;
  std::vector<InterstitialLoad> interstitialLoads() const;
  std::size_t interstitialLoadCount() const;
  std::vector<Presentation> presentations() const;

  // Blocks until `count` interstitial loads have come (they come from the background pool
  // in the library), or the timeout passes; whether they came. A call recorded off the main
  // thread also posts an empty task to it, so a test running its loop until a load arrives
  // wakes at once.
  bool waitForInterstitialLoads(std::size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  static void wakeMainThread();

  mutable std::mutex mutex_;
  // Notified under mutex_: a waiter may destroy the backend as soon as it holds the lock.
  mutable std::condition_variable changed_;
  std::size_t starts_ = 0;
  std::vector<BannerLoad> bannerLoads_;
  std::vector<InterstitialLoad> interstitialLoads_;
  std::vector<Presentation> presentations_;
};

}  // namespace vorlane::testing
