/*
 * Checks `BannerView` geometry and weak references, then the route of a load: `load` leaves a
 * record in the scripted backend, the test answers through that record (sometimes from another
 * thread), and the callback is queued on the main loop. It reaches the delegate only when
 * `services.mainLoop->drain()` runs, and only if the banner view and delegate are still alive
 * then. `RecordingDelegate` turns each delivery into a string to compare.
 */
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdServerError.h"
#include "platform/adserver/BannerView.h"
#include "platform/ui/ViewController.h"
#include "tests/adserver/AdServerFixture.h"

namespace vorlane::platform {
namespace {

using BannerTest = AdServerTest;
using Record = testing::ScriptedAdServerBackend::BannerLoad;

// A plain TEST with no backend is enough: nothing here loads.
TEST(BannerView, SizeFrameAndWeakReferences) {
  auto banner = BannerView::create(kAdSizeBanner, {10, 20});
  // The origin comes from `create` and the size from the ad size, so `setAdSize` moves only the
  // size part of the frame.
  EXPECT_EQ(banner->frame(), (CGRect{{10, 20}, {320, 50}}));
  EXPECT_EQ(banner->intrinsicContentSize(), (CGSize{320, 50}));
  EXPECT_EQ(banner->adUnitID(), std::nullopt);
  EXPECT_TRUE(banner->validAdSizes().empty());

  banner->setAdSize({{300, 250}, 0});
  EXPECT_EQ(banner->frame(), (CGRect{{10, 20}, {300, 250}}));
  EXPECT_EQ(banner->intrinsicContentSize(), (CGSize{300, 250}));

  auto controller = ViewController::create();
  auto delegate = std::make_shared<BannerViewDelegate>();
  auto sizeDelegate = std::make_shared<AdSizeDelegate>();
  banner->setRootViewController(controller);
  banner->setDelegate(delegate);
  banner->setAdSizeDelegate(sizeDelegate);
  EXPECT_EQ(banner->rootViewController(), controller);
  EXPECT_EQ(banner->delegate(), delegate);
  // The banner view keeps weak references only: once the test lets go, each getter returns
  // nullptr.
  controller.reset();
  delegate.reset();
  sizeDelegate.reset();
  EXPECT_EQ(banner->rootViewController(), nullptr);
  EXPECT_EQ(banner->delegate(), nullptr);
  EXPECT_EQ(banner->adSizeDelegate(), nullptr);
}

TEST_F(BannerTest, LoadHandsTheRequestToTheBackendWhichKeepsACopyOfItsTargeting) {
  auto banner = BannerView::create();
  banner->setAdUnitID("/1234/app/ios/home");
  auto request = AdManagerRequest::create();
  request->setCustomTargeting(CustomTargeting{{"hb_pb", std::vector<std::string>{"0.50"}}});
  // The record captures ad unit ID and targeting at load time, so the changes made after it must
  // not show in `loads[0]`.
  banner->load(request);
  request->setCustomTargeting(CustomTargeting{{"hb_pb", std::vector<std::string>{"changed"}}});
  banner->setAdUnitID("/other");
  banner->load(nullptr);

  auto loads = backend->bannerLoads();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].bannerView.lock(), banner);
  EXPECT_EQ(loads[0].request, request);
  EXPECT_EQ(loads[0].adUnitID, "/1234/app/ios/home");
  EXPECT_EQ(loads[0].customTargeting,
            (CustomTargeting{{"hb_pb", std::vector<std::string>{"0.50"}}}));
  // nullptr loads a new, empty request.
  ASSERT_NE(loads[1].request, nullptr);
  EXPECT_NE(loads[1].request, request);
  EXPECT_EQ(loads[1].customTargeting, std::nullopt);
  // `lastRequest()` is the request made up for the nullptr load, not the one passed earlier.
  EXPECT_EQ(banner->lastRequest(), loads[1].request);
}

TEST_F(BannerTest, EachAnswerReachesTheDelegateLaterOnTheMainThread) {
  struct Case {
    const char* name;
    std::function<void(const Record&)> answer;
    std::vector<std::string> expected;
  };
  // One answer may give several callbacks (a dismiss yields "will" then "did"); a size change
  // starts from the default 320x50 that `create()` gives.
  const Case cases[] = {
      {"received", [](const Record& r) { r.receiveAd(); }, {"received"}},
      {"failed",
       [](const Record& r) { r.failToReceiveAd(adServerError(AdServerErrorCode::NoFill, "No fill.")); },
       {"failed: No fill."}},
      {"impression", [](const Record& r) { r.recordImpression(); }, {"impression"}},
      {"click", [](const Record& r) { r.recordClick(); }, {"click"}},
      {"screen presented", [](const Record& r) { r.presentScreen(); }, {"will present screen"}},
      {"screen dismissed", [](const Record& r) { r.dismissScreen(); },
       {"will dismiss screen", "did dismiss screen"}},
      {"size change", [](const Record& r) { r.changeAdSize({{300, 250}, 0}); },
       {"size AdSize(size: (320.0, 50.0), flags: 0) -> AdSize(size: (300.0, 250.0), flags: 0)"}},
      {"a refresh after an ad",
       [](const Record& r) {
         r.receiveAd();
         r.recordImpression();
         r.receiveAd();
       },
       {"received", "impression", "received"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto banner = BannerView::create();
    auto delegate = std::make_shared<RecordingDelegate>(services.mainLoop);
    banner->setDelegate(delegate);
    banner->setAdSizeDelegate(delegate);
    banner->load(AdRequest::create());
    // Copied out so it can be answered after later loads add records.
    Record record = backend->bannerLoads().back();

    // Joined before the checks, so the answer has returned; an empty list then shows that delivery
    // waits for the main loop.
    std::thread([&] { c.answer(record); }).join();
    EXPECT_TRUE(delegate->events.empty());
    // Runs the queued deliveries on the test thread, which `allOnMainThread` expects to be the
    // main loop's.
    services.mainLoop->drain();
    EXPECT_EQ(delegate->events, c.expected);
    EXPECT_TRUE(delegate->allOnMainThread);
  }
}

// No size delegate is set, yet the size still changes, but only when the drain delivers the
// change, not when the backend answers.
TEST_F(BannerTest, ASizeChangeResizesTheBannerEvenWithoutASizeDelegate) {
  auto banner = BannerView::create();
  banner->load(nullptr);
  backend->bannerLoads().back().changeAdSize({{728, 90}, 0});
  EXPECT_EQ(banner->adSize(), kAdSizeBanner);
  services.mainLoop->drain();
  EXPECT_EQ(banner->adSize(), (AdSize{{728, 90}, 0}));
  EXPECT_EQ(banner->frame().size, (CGSize{728, 90}));
}

// Which delegate, and whether anyone is called, is decided at delivery and not when the backend
// answers.
TEST_F(BannerTest, CallbacksGoToTheDelegateAliveAtDeliveryOnly) {
  auto banner = BannerView::create();
  auto first = std::make_shared<RecordingDelegate>(services.mainLoop);
  banner->setDelegate(first);
  banner->load(nullptr);
  Record record = backend->bannerLoads().back();

  // Replaced between the answer and its delivery: the current delegate gets it.
  record.receiveAd();
  auto second = std::make_shared<RecordingDelegate>(services.mainLoop);
  banner->setDelegate(second);
  services.mainLoop->drain();
  EXPECT_TRUE(first->events.empty());
  EXPECT_EQ(second->events, std::vector<std::string>{"received"});

  // Released before delivery: nobody is called, nothing breaks.
  record.recordImpression();
  std::weak_ptr<RecordingDelegate> weakSecond = second;
  second.reset();
  EXPECT_TRUE(weakSecond.expired());  // the banner view did not keep it
  // Delivering to an expired delegate must neither crash nor record anything.
  services.mainLoop->drain();

  // The banner view gone before delivery: the answer is dropped.
  banner->setDelegate(first);
  record.recordClick();
  banner.reset();
  // With the banner view gone, the queued click goes nowhere, even though `first` is alive and was
  // set as its delegate.
  services.mainLoop->drain();
  EXPECT_TRUE(first->events.empty());
  record.receiveAd();  // answering a record of a gone banner view does nothing
  // `drain()` must return 0: answering a record of a freed banner view queues nothing.
  EXPECT_EQ(services.mainLoop->drain(), 0u);
}

}  // namespace
}  // namespace vorlane::platform
