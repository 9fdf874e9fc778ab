/*
 * Tests the built-in local ad-server backend and the MobileAds start path. LocalBackendTest clears
 * the backend so that Services falls back to its default. It then drives banners and interstitials
 * through the test's own main loop, checking that delegate events arrive only when the loop is
 * drained, and on its thread. StartTest reuses the AdServerTest fixture, whose scripted backend
 * counts start calls. That shows each start reaches the backend at once, from any thread, while
 * completions are queued to the main loop.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/adserver/AdServerError.h"
#include "platform/adserver/LocalAdServerBackend.h"
#include "platform/adserver/MobileAds.h"
#include "tests/adserver/AdServerFixture.h"

namespace vorlane::platform {
namespace {

// The default backend, with the test's own main loop.
class LocalBackendTest : public ::testing::Test {
 protected:
  // Passing nullptr makes Services use its default backend, which IsTheDefault checks is a
  // LocalAdServerBackend.
  LocalBackendTest() { Services::setAdServerBackend(nullptr); }
  testing::TestServices services;
};

TEST_F(LocalBackendTest, IsTheDefault) {
  EXPECT_NE(std::dynamic_pointer_cast<LocalAdServerBackend>(Services::adServerBackend()), nullptr);
}

TEST_F(LocalBackendTest, FillsAUsableBannerAndRefusesAnUnusableOne) {
  struct Case {
    const char* name;
    std::function<void(BannerView&)> configure;
    std::vector<std::string> expected;
  };
  // Each case names the events the recording delegate should hold after a drain. The "no area"
  // case keeps a valid ad unit id but asks for an adaptive size of width 0, so only the size check
  // can refuse it.
  const Case cases[] = {
      {"usable", [](BannerView& b) { b.setAdUnitID("/1234/app/ios/home"); }, {"received", "impression"}},
      {"no ad unit id", [](BannerView&) {}, {"failed: Ad unit ID is missing."}},
      {"empty ad unit id", [](BannerView& b) { b.setAdUnitID(""); }, {"failed: Ad unit ID is missing."}},
      {"no area",
       [](BannerView& b) {
         b.setAdUnitID("/1234/app/ios/home");
         b.setAdSize(currentOrientationAnchoredAdaptiveBannerAdSize(0));
       },
       {"failed: Invalid ad size."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto banner = BannerView::create();
    auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
    banner->setDelegate(delegate);
    c.configure(*banner);
    banner->load(nullptr);
    // The local backend delivers nothing during load itself; its callbacks are queued and appear
    // only once the main loop is drained.
    EXPECT_TRUE(delegate->events.empty());
    services.mainLoop->drain();
    EXPECT_EQ(delegate->events, c.expected);
    EXPECT_TRUE(delegate->allOnMainThread);
  }
}

TEST_F(LocalBackendTest, AnInterstitialLoadsPresentsAndStaysUntilTheHostClosesIt) {
  std::shared_ptr<AdManagerInterstitialAd> ad;
  AdManagerInterstitialAd::load("/1234/app/interstitial", AdManagerRequest::create(),
                                [&](auto loaded, auto) { ad = loaded; });
  services.mainLoop->drain();
  ASSERT_NE(ad, nullptr);

  auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
  ad->setFullScreenContentDelegate(delegate);
  // Presenting queues "will present" then "impression". The ad then stays in the Presenting state
  // until dismiss is called, with no close of its own.
  ad->present(nullptr);
  services.mainLoop->drain();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"will present", "impression"}));
  EXPECT_EQ(ad->presentationState(), AdManagerInterstitialAd::PresentationState::Presenting);

  ad->dismiss();
  services.mainLoop->drain();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"will present", "impression", "will dismiss", "did dismiss"}));

  std::optional<Error> error;
  // An empty ad unit path with no request is refused through the completion's error, coded as
  // InvalidRequest, not by a null completion call alone.
  AdManagerInterstitialAd::load("", nullptr, [&](auto, auto e) { error = e; });
  services.mainLoop->drain();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, static_cast<long>(AdServerErrorCode::InvalidRequest));
}

using StartTest = AdServerTest;

TEST_F(StartTest, TheCompletionComesLaterOnTheMainThreadFromAnyCaller) {
  std::vector<bool> onMainThread;
  std::optional<InitializationStatus> status;
  auto completion = [&](InitializationStatus s) {
    onMainThread.push_back(services.mainLoop->isCurrent());
    status = s;
  };

  // start reaches the backend synchronously, so the count rises at once while the completion is
  // still queued.
  MobileAds::shared().start(completion);
  EXPECT_TRUE(onMainThread.empty());
  EXPECT_EQ(backend->startCount(), 1u);
  std::thread([&] { MobileAds::shared().start(completion); }).join();
  // Three starts reach the backend, but only the two calls with a completion add entries to
  // onMainThread.
  MobileAds::shared().start(nullptr);  // no completion: still starts
  EXPECT_EQ(backend->startCount(), 3u);

  services.mainLoop->drain();
  // The completion passed from the other thread also runs on the main loop.
  EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
  ASSERT_TRUE(status.has_value());
  ASSERT_EQ(status->adapterStatusesByClassName.size(), 1u);
  EXPECT_EQ(status->adapterStatusesByClassName.begin()->second.state, AdapterStatus::State::Ready);
}

}  // namespace
}  // namespace vorlane::platform
