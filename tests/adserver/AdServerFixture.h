/*
 * Gives adserver tests a fresh scripted backend installed in Services for the test's lifetime, and
 * a delegate that turns every banner, size and full-screen callback into a string. A test starts a
 * load, answers it through a record taken from `backend`, then drains `services.mainLoop` and
 * compares `RecordingDelegate::events` with what it expects. Delivery is checked two ways:
 * `events` stays empty until the drain, and `allOnMainThread` confirms every callback ran on that
 * loop.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/adserver/AdManagerInterstitialAd.h"
#include "platform/adserver/AdSize.h"
#include "platform/adserver/BannerView.h"
#include "platform/runtime/RunLoop.h"
#include "tests/support/ScriptedAdServerBackend.h"
#include "tests/support/TestServices.h"

namespace vorlane::platform {

// A test's own main loop and a scripted backend, put back to the defaults afterwards.
class AdServerTest : public ::testing::Test {
 protected:
  // Both members are initialised in declaration order before this body runs, so `backend` already
  // exists when it is installed.
  AdServerTest() { Services::setAdServerBackend(backend); }
  // Clearing the global slot keeps this test's backend, and the records and ads it holds, from
  // reaching the next test.
  ~AdServerTest() override { Services::setAdServerBackend(nullptr); }

  testing::TestServices services;
  // Shared with Services, so a test that wants the backend gone must drop this reference as well
  // as the one in Services.
  std::shared_ptr<testing::ScriptedAdServerBackend> backend =
      std::make_shared<testing::ScriptedAdServerBackend>();
};

// Writes down each callback it gets, and whether every one came on the main thread.
class RecordingDelegate : public BannerViewDelegate,
                          public AdSizeDelegate,
                          public FullScreenContentDelegate {
 public:
  explicit RecordingDelegate(std::shared_ptr<RunLoop> mainLoop) : mainLoop_(std::move(mainLoop)) {}

  void bannerViewDidReceiveAd(BannerView&) override { note("received"); }
  void bannerViewDidFailToReceiveAdWithError(BannerView&, const Error& error) override {
    note("failed: " + error.localizedDescription);
  }
  void bannerViewDidRecordImpression(BannerView&) override { note("impression"); }
  void bannerViewDidRecordClick(BannerView&) override { note("click"); }
  void bannerViewWillPresentScreen(BannerView&) override { note("will present screen"); }
  void bannerViewWillDismissScreen(BannerView&) override { note("will dismiss screen"); }
  void bannerViewDidDismissScreen(BannerView&) override { note("did dismiss screen"); }
  // `view.adSize()` is read while the change is still pending, so the note shows the old size
  // first, e.g. "size AdSize(size: (320.0, 50.0), flags: 0) -> AdSize(size: (300.0, 250.0), flags:
  // 0)".
  void adViewWillChangeAdSizeTo(BannerView& view, AdSize size) override {
    note("size " + describe(view.adSize()) + " -> " + describe(size));
  }

  void adWillPresentFullScreenContent(AdManagerInterstitialAd&) override { note("will present"); }
  void adDidFailToPresentFullScreenContentWithError(AdManagerInterstitialAd&, const Error& error) override {
    note("failed to present: " + error.localizedDescription);
  }
  // Impressions and clicks give the same strings as the banner callbacks, so events from a banner
  // and an interstitial sharing one delegate cannot be told apart.
  void adDidRecordImpression(AdManagerInterstitialAd&) override { note("impression"); }
  void adDidRecordClick(AdManagerInterstitialAd&) override { note("click"); }
  void adWillDismissFullScreenContent(AdManagerInterstitialAd&) override { note("will dismiss"); }
  void adDidDismissFullScreenContent(AdManagerInterstitialAd&) override { note("did dismiss"); }

  std::vector<std::string> events;
  // Starts true and turns false for good after one off-loop callback; it also stays true when no
  // callback came at all.
  bool allOnMainThread = true;

 private:
  // Every override goes through here, so each callback is both recorded and thread-checked.
  void note(std::string event) {
    events.push_back(std::move(event));
    allOnMainThread = allOnMainThread && mainLoop_->isCurrent();
  }
  std::shared_ptr<RunLoop> mainLoop_;
};

}  // namespace vorlane::platform
