#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/adserver/AdRequest.h"
#include "platform/adserver/BannerView.h"
#include "tests/support/FakeBiddingAdapter.h"
#include "tests/support/TestServices.h"
#include "vorlane/ad/RequestEnrichment.h"

namespace vorlane {
namespace {

using platform::AdManagerRequest;
using platform::AdRequest;
using platform::CustomTargeting;
using testing::FakeBiddingAdapter;
using When = FakeBiddingAdapter::When;
using Texts = std::vector<std::string>;
using Adapters = std::vector<std::shared_ptr<HeaderBiddingSdk>>;

SdkResult bid(SdkResult::CustomKeyValues keyValues) { return SdkResult(std::move(keyValues)); }

VorlaneAdSlot bannerSlot() {
  return VorlaneAdSlot(VorlaneAdUnitPath("/1234/ios/app/banner", VorlaneAdUnit("top")),
                       {std::make_shared<VorlaneAdSize>(50, 320)},
                       VorlaneAdSlotSdkParams(VorlaneAdSlotPrebidParams("stored-1")));
}

// Runs the step as a banner placement does: on the test's main loop, with the bids on the
// real background pool, recording what it reads and what it loads.
class RequestEnrichmentTest : public ::testing::Test {
 protected:
  struct Load {
    std::shared_ptr<AdRequest> request;
    bool onMainThread;
  };

  EnrichmentPlan<AdRequest> planWith(Adapters adapters, AdRequestModifier modifier = nullptr) {
    EnrichmentPlan<AdRequest> plan;
    plan.stepExecutor = [loop = services.mainLoop](platform::Task task) { loop->post(std::move(task)); };
    plan.bannerForBids = [this] {
      bannerReadOnMainThread = services.mainLoop->isCurrent();
      return banner;
    };
    plan.modifier = std::move(modifier);
    plan.load = [this](std::shared_ptr<AdRequest> request) {
      loads.push_back({std::move(request), services.mainLoop->isCurrent()});
    };
    plan.adapters = std::move(adapters);
    return plan;
  }

  void start(Adapters adapters, AdRequestModifier modifier = nullptr) {
    enrichAdRequest(slot, planWith(std::move(adapters), std::move(modifier)));
  }

  bool runUntilLoads(std::size_t count) {
    return services.mainLoop->runUntil([&] { return loads.size() >= count; });
  }

  testing::TestServices services;
  VorlaneAdSlot slot = bannerSlot();
  std::shared_ptr<platform::BannerView> banner = platform::BannerView::create();
  bool bannerReadOnMainThread = false;
  std::vector<Load> loads;
};

TEST_F(RequestEnrichmentTest, WritesEveryResultsTargetingAsListsAndMakesNoMapWithoutPairs) {
  struct Case {
    const char* name;
    std::vector<SdkResult> results;  // one adapter each, answering at once
    std::optional<CustomTargeting> expected;
  };
  const std::vector<Case> cases = {
      {"no adapters", {}, std::nullopt},
      {"an empty result", {SdkResult()}, std::nullopt},
      {"two empty results", {SdkResult(), SdkResult()}, std::nullopt},
      {"two keys of one text each",
       {bid({{"hb_pb", {"1.20"}}, {"hb_bidder", {"rubicon"}}})},
       CustomTargeting{{"hb_pb", Texts{"1.20"}}, {"hb_bidder", Texts{"rubicon"}}}},
      {"several texts in their order, and an empty list",
       {bid({{"hb_size", {"320x50", "300x250", "728x90"}}, {"hb_deal", {}}})},
       CustomTargeting{{"hb_size", Texts{"320x50", "300x250", "728x90"}}, {"hb_deal", Texts{}}}},
      {"keys as they are: no prefix, case or filter",
       {bid({{"HB_PB", {" 1.20 "}}, {"", {""}}})},
       CustomTargeting{{"HB_PB", Texts{" 1.20 "}}, {"", Texts{""}}}},
      {"distinct keys of two results, one of them empty",
       {bid({{"hb_pb", {"1.20"}}}), SdkResult(), bid({{"amzn_b", {"x"}}})},
       CustomTargeting{{"hb_pb", Texts{"1.20"}}, {"amzn_b", Texts{"x"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads.clear();
    Adapters adapters;
    for (const auto& result : c.results) adapters.push_back(FakeBiddingAdapter::answering(When::AtOnce, result));

    start(adapters);
    ASSERT_TRUE(runUntilLoads(1));

    ASSERT_EQ(loads.size(), 1u);
    ASSERT_NE(std::dynamic_pointer_cast<AdManagerRequest>(loads[0].request), nullptr)
        << "the step builds an Ad Manager request";
    EXPECT_EQ(loads[0].request->customTargeting(), c.expected);
  }
}

TEST_F(RequestEnrichmentTest, TheLaterFinisherWinsASharedKeyWhateverTheListOrder) {
  struct Case {
    const char* name;
    bool firstInListFinishesFirst;
    Texts expected;
  };
  const std::vector<Case> cases = {
      {"list order = finishing order", true, {"second"}},
      {"reverse finishing order", false, {"first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads.clear();
    auto first = FakeBiddingAdapter::answering(When::Held, bid({{"hb_pb", {"first"}}, {"only_first", {"1"}}}));
    auto second = FakeBiddingAdapter::answering(When::Held, bid({{"hb_pb", {"second"}}}));
    start({first, second});
    services.mainLoop->drain();
    ASSERT_TRUE(first->waitForRequests(1));
    ASSERT_TRUE(second->waitForRequests(1));

    // The earlier answer comes from a thread of its own, the later one from the main thread.
    auto& earlier = c.firstInListFinishesFirst ? first : second;
    auto& later = c.firstInListFinishesFirst ? second : first;
    std::thread([&] { earlier->release(); }).join();
    EXPECT_TRUE(loads.empty());
    later->release();
    ASSERT_TRUE(runUntilLoads(1));

    EXPECT_EQ(loads[0].request->customTargeting(),
              (CustomTargeting{{"hb_pb", c.expected}, {"only_first", Texts{"1"}}}));
  }
}

TEST_F(RequestEnrichmentTest, TheModifierGetsTheTargetedRequestOnceAndWhatItReturnsIsLoaded) {
  const CustomTargeting bidTargeting{{"hb_pb", Texts{"1.20"}}};
  struct Case {
    const char* name;
    SdkResult result;
    // Returns the request to load; may change the one it got.
    std::function<std::shared_ptr<AdRequest>(std::shared_ptr<AdRequest>)> body;
    bool loadsTheBuiltRequest;
    std::optional<CustomTargeting> expected;
  };
  const std::vector<Case> cases = {
      {"returns the request unchanged", bid({{"hb_pb", {"1.20"}}}), [](auto request) { return request; }, true,
       bidTargeting},
      {"returns a new request without the targeting", bid({{"hb_pb", {"1.20"}}}),
       [](auto) { return AdRequest::create(); }, false, std::nullopt},
      {"edits the request it got", bid({{"hb_pb", {"1.20"}}}),
       [](auto request) {
         auto targeting = request->customTargeting().value();
         targeting.erase("hb_pb");
         targeting["section"] = std::string("sports");
         request->setCustomTargeting(targeting);
         return request;
       },
       true, CustomTargeting{{"section", std::string("sports")}}},
      {"runs also without a bid", SdkResult(), [](auto request) { return request; }, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads.clear();
    std::vector<std::optional<CustomTargeting>> seen;
    std::vector<bool> onMainThread;
    std::shared_ptr<AdRequest> given;
    AdRequestModifier modifier = [&](std::shared_ptr<AdRequest> request) {
      seen.push_back(request->customTargeting());
      onMainThread.push_back(services.mainLoop->isCurrent());
      given = request;
      return c.body(request);
    };

    start({FakeBiddingAdapter::answering(When::Later, c.result)}, modifier);
    ASSERT_TRUE(runUntilLoads(1));
    services.mainLoop->drain();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.result.customKeyValues().empty() ? std::nullopt : std::optional(bidTargeting));
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].request == given, c.loadsTheBuiltRequest);
    EXPECT_EQ(loads[0].request->customTargeting(), c.expected);
  }
}

TEST_F(RequestEnrichmentTest, WithoutAModifierTheBuiltRequestIsLoadedOnTheMainThread) {
  start({FakeBiddingAdapter::answering(When::Later, bid({{"hb_pb", {"0.50"}}}))});
  EXPECT_TRUE(loads.empty()) << "the step starts after the call returns";
  ASSERT_TRUE(runUntilLoads(1));

  EXPECT_TRUE(bannerReadOnMainThread);
  EXPECT_TRUE(loads[0].onMainThread);
  EXPECT_EQ(loads[0].request->customTargeting(), (CustomTargeting{{"hb_pb", Texts{"0.50"}}}));
}

TEST_F(RequestEnrichmentTest, BidsGoOutTogetherOffTheMainThreadWithTheSlotAndBanner) {
  std::vector<std::shared_ptr<FakeBiddingAdapter>> held;
  Adapters adapters;
  for (int i = 0; i < 3; ++i) {
    held.push_back(FakeBiddingAdapter::answering(When::Held, bid({{"k" + std::to_string(i), {"v"}}})));
    adapters.push_back(held.back());
  }
  start(adapters);
  services.mainLoop->drain();

  // Every request is out while none has been answered: none waits for another.
  for (const auto& adapter : held) {
    ASSERT_TRUE(adapter->waitForRequests(1));
    const auto request = adapter->requests()[0];
    EXPECT_NE(request.thread, std::this_thread::get_id()) << "asked from the background pool";
    EXPECT_EQ(request.gamBanner, banner);
    EXPECT_EQ(request.adSlot.adUnitPath().path(), "/1234/ios/app/banner");
    ASSERT_EQ(request.adSlot.sizes().size(), 1u);
    EXPECT_EQ(request.adSlot.sizes()[0], slot.sizes()[0]) << "a copy of the slot shares its size objects";
  }
  for (const auto& adapter : held) adapter->release();
  ASSERT_TRUE(runUntilLoads(1));
  EXPECT_EQ(loads[0].request->customTargeting()->size(), 3u);
}

TEST_F(RequestEnrichmentTest, TheMainThreadRunsOtherWorkWhileABidIsOut) {
  auto adapter = FakeBiddingAdapter::answering(When::Held, bid({{"hb_pb", {"1.00"}}}));
  start({adapter});
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return adapter->requestCount() == 1; }));

  bool ranMeanwhile = false;
  services.mainLoop->post([&] { ranMeanwhile = true; });
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return ranMeanwhile; }));
  EXPECT_TRUE(loads.empty());

  // The answer comes on another thread while the main loop is being run.
  std::thread answer([&] { adapter->release(); });
  ASSERT_TRUE(runUntilLoads(1));
  answer.join();
  EXPECT_EQ(loads[0].request->customTargeting(), (CustomTargeting{{"hb_pb", Texts{"1.00"}}}));
}

TEST_F(RequestEnrichmentTest, AnAdapterAnsweringTwiceIsTakenOnce) {
  for (When when : {When::AtOnce, When::Later}) {
    SCOPED_TRACE(when == When::AtOnce ? "at once" : "later");
    loads.clear();
    auto twice = std::make_shared<FakeBiddingAdapter>(FakeBiddingAdapter::Script{
        when, bid({{"hb_pb", {"first answer"}}}), bid({{"hb_pb", {"second answer"}}, {"extra", {"x"}}})});
    // A slower adapter keeps the step open while the second answer comes.
    auto slow = FakeBiddingAdapter::answering(When::Held, bid({{"other", {"y"}}}));
    start({twice, slow});
    ASSERT_TRUE(services.mainLoop->runUntil([&] { return slow->requestCount() == 1; }));
    ASSERT_TRUE(twice->waitForAnswers(2));
    services.mainLoop->drain();
    EXPECT_TRUE(loads.empty()) << "a second answer must not stand in for the slow adapter's";

    slow->release();
    ASSERT_TRUE(runUntilLoads(1));
    services.mainLoop->drain();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].request->customTargeting(),
              (CustomTargeting{{"hb_pb", Texts{"first answer"}}, {"other", Texts{"y"}}}));
  }
}

TEST_F(RequestEnrichmentTest, TwoStepsEachLoadTheirOwnRequestInTheOrderTheirBidsReturn) {
  auto firstStep = FakeBiddingAdapter::answering(When::Held, bid({{"step", {"1"}}}));
  auto secondStep = FakeBiddingAdapter::answering(When::Held, bid({{"step", {"2"}}}));
  start({firstStep});
  start({secondStep});
  services.mainLoop->drain();
  ASSERT_TRUE(firstStep->waitForRequests(1));
  ASSERT_TRUE(secondStep->waitForRequests(1));

  secondStep->release();
  ASSERT_TRUE(runUntilLoads(1));
  firstStep->release();
  ASSERT_TRUE(runUntilLoads(2));

  EXPECT_NE(loads[0].request, loads[1].request);
  EXPECT_EQ(loads[0].request->customTargeting(), (CustomTargeting{{"step", Texts{"2"}}}));
  EXPECT_EQ(loads[1].request->customTargeting(), (CustomTargeting{{"step", Texts{"1"}}}));
}

TEST(MergeBidTargetingTest, KeepsTheRequestsOwnKeysAndReplacesOnlyThoseBid) {
  auto request = AdRequest::create();
  request->setCustomTargeting(CustomTargeting{{"section", std::string("news")}, {"hb_pb", std::string("old")}});
  mergeBidTargeting(*request, {bid({{"hb_pb", {"1.20"}}})});
  EXPECT_EQ(request->customTargeting(),
            (CustomTargeting{{"section", std::string("news")}, {"hb_pb", Texts{"1.20"}}}));

  mergeBidTargeting(*request, {SdkResult()});
  EXPECT_EQ(request->customTargeting()->size(), 2u) << "an empty result changes nothing";
}

}  // namespace
}  // namespace vorlane
