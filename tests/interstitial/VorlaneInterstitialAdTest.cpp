/*
 * Tests VorlaneInterstitialAd against the fixture's scripted ad server and bidding client. They
 * cover finding the slot by position, filled and failed loads, overlapping loads, when the ad unit
 * path is read, which threads the load steps run on, and show with its full-screen callbacks. They
 * also cover the placement's and listener's lifetimes, the shared placement, and member access
 * from another thread. Completions reach the placement through the main loop, so each test runs
 * that loop with awaitLoad, awaitFetch or drain before it checks log lines, listener events or
 * flags.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdServerError.h"
#include "platform/ui/ViewController.h"
#include "tests/interstitial/InterstitialTestSupport.h"

namespace vorlane::interstitial_test {
namespace {

using platform::AdManagerRequest;
using platform::AdServerErrorCode;
using platform::BidResultCode;
using platform::CustomTargeting;
using Presentation = testing::ScriptedAdServerBackend::Presentation;

// With no ad unit path set on the placement, the whole line ends after "for "; a path set before
// loadAd is appended, as in "set before the load".
const std::string kLoadingLine = "vorlane [INFO] Loading interstitial ad for ";
const std::string kLoadedLine = "vorlane [INFO] Interstitial ad loaded successfully";
const std::string kShowTooEarlyLine = "vorlane [WARNING] Attempt to show interstitial before loading";

// One key with a single text, in the form the ad server's load record reports.
CustomTargeting targetingOf(const std::string& key, const std::string& text) {
  return CustomTargeting{{key, std::vector<std::string>{text}}};
}

// Never given an object, as opposed to given one that is gone since.
template <class T>
bool neverSet(const std::weak_ptr<T>& reference) {
  // Equivalent in ownership to an empty weak_ptr only if it never had a control block; a pointer
  // to an object that has since died still owns that block, so it compares unequal, unlike with
  // expired().
  const std::weak_ptr<T> empty;
  return !reference.owner_before(empty) && !empty.owner_before(reference);
}

TEST_F(VorlaneInterstitialAdTest, FindsItsSlotByPositionAmongAllSlots) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> slots;  // none: no configuration yet
    std::string position;
    std::optional<std::string> loadedPath;  // none: not found
  };
  // The position is matched exactly except for Unicode canonical equivalence: precomposed "é"
  // finds "e" plus a combining acute accent, but "Interstitial" does not find "interstitial".
  const std::vector<Case> cases = {
      {"letter case counts", {{slotJson("/1234/ios/app/inter", "Interstitial")}}, "interstitial", std::nullopt},
      {"a path without ios", {{slotJson("/1234/android/app/inter", "interstitial")}}, "interstitial",
       "/1234/android/app/inter"},
      {"the first of two slots with the position",
       {{slotJson("/1234/ios/first", "interstitial"), slotJson("/1234/ios/second", "interstitial")}},
       "interstitial", "/1234/ios/first"},
      {"a slot after one of another position",
       {{slotJson("/1234/ios/top", "top"), slotJson("/1234/ios/inter", "interstitial")}}, "interstitial",
       "/1234/ios/inter"},
      {"no configuration yet", std::nullopt, "interstitial", std::nullopt},
      {"a canonically equivalent position", {{slotJson("/1234/ios/cafe", "caf\u00e9")}}, "cafe\u0301",
       "/1234/ios/cafe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh backend per case, so the load count and awaitLoad() count from the first load again.
    backend = std::make_shared<testing::ScriptedAdServerBackend>();
    platform::Services::setAdServerBackend(backend);
    services.log->clear();
    if (c.slots)
      ConfigFetcher::shared().setConfig(configurationOf(*c.slots));
    else
      ConfigFetcher::shared().setConfig(std::nullopt);

    auto placement = makePlacement(c.position);
    // Set first so the check below shows that loadAd clears it even when no slot is found.
    placement->setIsLoaded(true);  // a load always clears it
    placement->loadAd();

    EXPECT_FALSE(placement->isLoaded());
    if (c.loadedPath) {
      EXPECT_TRUE(placement->isLoading());
      EXPECT_EQ(awaitLoad().adUnitPath, *c.loadedPath);
      EXPECT_EQ(lines(), std::vector<std::string>{kLoadingLine});
      EXPECT_TRUE(listener->events().empty());
    } else {
      EXPECT_FALSE(placement->isLoading());
      EXPECT_EQ(lines(), (std::vector<std::string>{
                             kLoadingLine, "vorlane [WARNING] No ad slot found for adUnit position " + c.position}));
      const SeenEvent notFound{VorlaneAdEvent::AD_NOT_FOUND, {{"position", c.position}}, false, false};
      EXPECT_EQ(listener->events(), std::vector<SeenEvent>{notFound});
      // Waiting for the pool first gives any load posted by mistake time to reach the backend
      // before the count is checked.
      EXPECT_TRUE(pool->waitIdle());
      EXPECT_EQ(backend->interstitialLoadCount(), 0u);
    }
    // Each case's pool work ends before the next case swaps in its backend and configuration.
    EXPECT_TRUE(pool->waitIdle());
  }
}

TEST_F(VorlaneInterstitialAdTest, AFilledLoadIsHeldWithThePlacementAsItsDelegateAndShown) {
  auto placement = makePlacement();
  auto ad = loadFilled(*placement);

  EXPECT_EQ(lines(), (std::vector<std::string>{kLoadingLine, kLoadedLine}));
  EXPECT_TRUE(placement->isLoaded());
  EXPECT_FALSE(placement->isLoading());
  // The held ad has the placement as its full-screen delegate, which is how the callbacks tested
  // further down reach it.
  EXPECT_EQ(ad->fullScreenContentDelegate(), placement);
  EXPECT_TRUE(listener->events().empty()) << "a load sends no event";

  auto controller = platform::ViewController::create();
  placement->show(controller);
  auto presentations = backend->presentations();
  ASSERT_EQ(presentations.size(), 1u);
  EXPECT_EQ(presentations[0].ad, ad);
  // The presentation keeps the root view controller weakly, hence lock().
  EXPECT_EQ(presentations[0].rootViewController.lock(), controller);
}

TEST_F(VorlaneInterstitialAdTest, AFailedLoadKeepsTheEarlierAdPresentableWhileIsLoadedReadsFalse) {
  auto placement = makePlacement();
  auto earlier = loadFilled(*placement);

  placement->loadAd();
  // The error's message is carried into the error log line.
  awaitLoad(2).fail(platform::adServerError(AdServerErrorCode::NoFill, "No ad to show."));
  services.mainLoop->drain();

  // After the failed reload isLoaded reads false, yet show below still presents the ad from the
  // first load.
  EXPECT_EQ(lines().back(), "vorlane [ERROR] Failed to load interstitial ad with error: No ad to show.");
  EXPECT_FALSE(placement->isLoaded());
  EXPECT_FALSE(placement->isLoading());
  EXPECT_TRUE(listener->events().empty());

  placement->show(platform::ViewController::create());
  auto presentations = backend->presentations();
  ASSERT_EQ(presentations.size(), 1u);
  EXPECT_EQ(presentations[0].ad, earlier);
}

TEST_F(VorlaneInterstitialAdTest, OfTwoLoadsInARowTheOneCompletingLastIsShown) {
  auto placement = makePlacement();
  placement->loadAd();
  placement->loadAd();
  awaitLoad(2);
  auto loads = backend->interstitialLoads();

  // The second load is filled first and the first load last. The presented ad is loads[0]'s, so
  // the later completion replaces the held ad whatever the order of the requests.
  loads[1].fill();
  services.mainLoop->drain();
  auto last = loads[0].fill();
  services.mainLoop->drain();

  EXPECT_EQ(lines(), (std::vector<std::string>{kLoadingLine, kLoadingLine, kLoadedLine, kLoadedLine}));
  placement->show(platform::ViewController::create());
  auto presentations = backend->presentations();
  ASSERT_EQ(presentations.size(), 1u);
  EXPECT_EQ(presentations[0].ad, last);
}

// The ad unit path is read when the request goes to the loader, after the bids.
TEST_F(VorlaneInterstitialAdTest, TheLoaderGetsTheAdUnitPathHeldWhenTheBidsAreIn) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // set before loadAd
    std::optional<std::string> during;  // set while the bids are out
    std::string firstLine;
    std::string loadedPath;
  };
  // In "the empty text counts as set", setting "" while the bids are out gives a load at "" rather
  // than at the slot's path. The loading line still shows "/5678/custom", because that line is
  // written when loadAd is called.
  const std::vector<Case> cases = {
      {"none: the slot's", std::nullopt, std::nullopt, kLoadingLine, kSlotPath},
      {"set before the load", "/5678/custom", std::nullopt, kLoadingLine + "/5678/custom", "/5678/custom"},
      {"set while the bids are out", std::nullopt, "/5678/late", kLoadingLine, "/5678/late"},
      {"the empty text counts as set", "/5678/custom", "", kLoadingLine + "/5678/custom", ""},
  };
  // A slot with bids, so the fetch waits for answerFetch and leaves a window to change the path.
  ConfigFetcher::shared().setConfig(configurationOf({slotJson(kSlotPath, kPosition, true)}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend = std::make_shared<testing::ScriptedAdServerBackend>();
    platform::Services::setAdServerBackend(backend);
    // A fresh bidding client, so each case's fetch is index 0 and fetchCount starts from zero.
    bidding = std::make_shared<WakingBiddingClient>();
    platform::Services::setBiddingClient(bidding);
    services.log->clear();

    auto placement = makePlacement();
    placement->setAdUnitPath(c.before);
    placement->loadAd();
    awaitFetch();
    if (c.during) placement->setAdUnitPath(c.during);
    EXPECT_EQ(backend->interstitialLoadCount(), 0u) << "loaded before the bids were in";
    bidding->answerFetch(0, BidResultCode::success, platform::Targeting{{"hb_pb", "1.20"}});

    auto load = awaitLoad();
    EXPECT_EQ(load.adUnitPath, c.loadedPath);
    // The bid's key-value pair reaches the request as custom targeting.
    EXPECT_EQ(load.customTargeting, targetingOf("hb_pb", "1.20"));
    EXPECT_EQ(lines().front(), c.firstLine);
    EXPECT_TRUE(pool->waitIdle());
  }
}

// The app loads from a thread of its own: the bids, the modifier and the loader all run on
// the pool, on neither that thread nor the main thread.
TEST_F(VorlaneInterstitialAdTest, TheStepRunsOnThePoolWithoutABannerViewAndLoadsTheModifiersRequest) {
  ConfigFetcher::shared().setConfig(configurationOf({slotJson(kSlotPath, kPosition, true)}));
  struct Seen {
    bool onPool = false;
    // Starts true, so a modifier that is never called fails the onMainThread check.
    bool onMainThread = true;
    std::thread::id thread;
    std::optional<CustomTargeting> targeting;
    int calls = 0;
  };
  auto seen = std::make_shared<Seen>();
  auto replacement = AdManagerRequest::create();
  replacement->setCustomTargeting(targetingOf("section", "news"));
  const auto mainThread = std::this_thread::get_id();

  auto placement = makePlacement();
  std::thread::id caller;
  // loadAd is called from a thread of its own that is joined before any waiting, so every step
  // checked after this ran elsewhere.
  std::thread app([&] {
    caller = std::this_thread::get_id();
    placement->loadAd([seen, replacement, loop = services.mainLoop](std::shared_ptr<platform::AdRequest> request) {
      seen->onPool = ObservedPool::isCurrent();
      seen->onMainThread = loop->isCurrent();
      seen->thread = std::this_thread::get_id();
      seen->targeting = request->customTargeting();
      ++seen->calls;
      return replacement;
    });
  });
  app.join();
  awaitFetch();
  // The bid unit carries an empty weak reference, not one to a banner view that is gone.
  EXPECT_TRUE(neverSet(bidding->fetchedUnit(0).bannerView())) << "the bids go without a banner view";
  bidding->answerFetch(0, BidResultCode::success, platform::Targeting{{"hb_pb", "1.20"}});

  auto load = awaitLoad();
  EXPECT_EQ(seen->calls, 1);
  EXPECT_TRUE(seen->onPool);
  EXPECT_FALSE(seen->onMainThread);
  EXPECT_NE(seen->thread, caller);
  // The modifier sees the request already holding the bid targeting.
  EXPECT_EQ(seen->targeting, targetingOf("hb_pb", "1.20"));
  EXPECT_TRUE(pool->ranOn(load.thread)) << "the loader is called on the pool";
  EXPECT_NE(load.thread, mainThread);
  EXPECT_NE(load.thread, caller);
  // The loader gets the request the modifier returned, whose targeting (section=news) replaces the
  // bid's hb_pb.
  EXPECT_EQ(load.request, replacement);
  EXPECT_EQ(load.customTargeting, targetingOf("section", "news"));
}

TEST_F(VorlaneInterstitialAdTest, ShowWithoutAHeldAdOnlyWarns) {
  auto placement = makePlacement();
  auto controller = platform::ViewController::create();

  // Before any load, show only logs the warning and presents nothing.
  placement->show(controller);
  EXPECT_EQ(lines(), std::vector<std::string>{kShowTooEarlyLine});

  loadFilled(*placement);
  placement->show(controller);
  auto presentation = backend->presentations().at(0);
  // Presenting and then dismissing lets go of the held ad, so the next show below again only warns
  // and sends no event.
  presentation.willPresent();
  presentation.dismiss();
  services.mainLoop->drain();
  const auto eventsBefore = listener->events();
  services.log->clear();

  placement->show(controller);
  EXPECT_EQ(lines(), std::vector<std::string>{kShowTooEarlyLine});
  services.mainLoop->drain();
  EXPECT_EQ(backend->presentations().size(), 1u);
  EXPECT_EQ(listener->events(), eventsBefore);
  EXPECT_FALSE(placement->isLoaded());
}

// Each case loads and shows an ad, renames the position, and forces the flags to `before`, so the
// flags afterwards come from the callback alone. A dismissal clears isLoaded before telling the
// listener, which sees false. A failure to present clears it after, and the listener sees true.
// "will present" turns {false, true} into {true, false} and sends AD_LOADED.
TEST_F(VorlaneInterstitialAdTest, FullScreenCallbacksLogSetTheFlagsAndTellTheListenerInOrder) {
  struct Flags {
    bool isLoaded;
    bool isLoading;
  };
  struct Case {
    const char* name;
    Flags before;
    std::function<void(const Presentation&)> act;
    std::string line;
    std::optional<SeenEvent> event;  // with the flags as the listener saw them
    Flags after;
    bool stillHeld;
  };
  const auto failure = platform::adServerError(AdServerErrorCode::InternalError, "Could not display.");
  const std::vector<Case> cases = {
      {"will present", {false, true}, [](const Presentation& p) { p.willPresent(); },
       "vorlane [INFO] Interstitial ad presented",
       SeenEvent{VorlaneAdEvent::AD_LOADED, {{"position", "renamed"}}, true, false}, {true, false}, true},
      {"impression", {true, true}, [](const Presentation& p) { p.recordImpression(); },
       "vorlane [INFO] Interstitial ad recorded impression",
       SeenEvent{VorlaneAdEvent::AD_IMPRESSION, {{"position", "renamed"}}, true, true}, {true, true}, true},
      {"click", {true, true}, [](const Presentation& p) { p.recordClick(); },
       "vorlane [INFO] Interstitial ad recorded click",
       SeenEvent{VorlaneAdEvent::AD_CLICKED, {{"position", "renamed"}}, true, true}, {true, true}, true},
      {"dismissal", {true, true}, [](const Presentation& p) { p.dismiss(); },
       "vorlane [INFO] Interstitial ad dismissed",
       SeenEvent{VorlaneAdEvent::AD_CLOSED, {{"position", "renamed"}}, false, true}, {false, true}, false},
      {"failure to present", {true, true}, [&](const Presentation& p) { p.failToPresent(failure); },
       "vorlane [ERROR] Interstitial ad failed to present with error: Could not display.",
       SeenEvent{VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"position", "renamed"}, {"error", "Could not display."}},
                 true, true},
       {false, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto placement = makePlacement();
    loadFilled(*placement);
    placement->show(platform::ViewController::create());
    services.mainLoop->drain();
    auto presentation = backend->presentations().back();
    // The event data carries "renamed", so the position is read when each event goes out.
    placement->setPosition("renamed");  // read when the event goes out
    placement->setIsLoaded(c.before.isLoaded);
    placement->setIsLoading(c.before.isLoading);
    services.log->clear();

    c.act(presentation);
    services.mainLoop->drain();

    EXPECT_EQ(lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(listener->events(), std::vector<SeenEvent>{*c.event});
    EXPECT_EQ(placement->isLoaded(), c.after.isLoaded);
    EXPECT_EQ(placement->isLoading(), c.after.isLoading);

    services.log->clear();
    placement->show(platform::ViewController::create());
    // A second show tells whether the ad is still held: only a dismissal or a failure to present
    // lets it go and brings back the warning.
    if (c.stillHeld)
      EXPECT_TRUE(lines().empty());
    else
      EXPECT_EQ(lines(), std::vector<std::string>{kShowTooEarlyLine});
    // Ends the presentation on the ad itself so the next case starts with none open.
    presentation.ad->dismiss();
    services.mainLoop->drain();
  }
}

TEST_F(VorlaneInterstitialAdTest, ThePlacementReleasedDuringTheBidsLivesUntilTheLoaderIsCalledThenIgnoresTheAnswer) {
  ConfigFetcher::shared().setConfig(configurationOf({slotJson(kSlotPath, kPosition, true)}));
  auto placement = makePlacement();
  std::weak_ptr<VorlaneInterstitialAd> weak = placement;
  // The caller's reference is dropped at once. The task started by loadAd keeps the placement
  // alive through the bids and lets it go once the request reaches the loader. The fill that comes
  // later then logs nothing and sends no event.
  placement->loadAd();
  placement.reset();

  awaitFetch();
  EXPECT_FALSE(weak.expired()) << "the loading task holds the placement";
  // No bids still lead to a load.
  bidding->answerFetch(0, BidResultCode::noBids);
  auto load = awaitLoad();
  ASSERT_TRUE(pool->waitIdle());
  EXPECT_TRUE(weak.expired()) << "kept after the request was handed over";

  load.fill();
  services.mainLoop->drain();
  EXPECT_EQ(lines(), std::vector<std::string>{kLoadingLine});
  EXPECT_TRUE(listener->events().empty());
}

TEST_F(VorlaneInterstitialAdTest, TheListenerIsHeldWeakly) {
  auto placement = makePlacement("nowhere");
  std::weak_ptr<AdEventListener> weakListener = listener;
  // Nothing but the listener test's own pointer kept it, so the placement holds it weakly. loadAd
  // still runs and logs its warning with no listener left.
  listener.reset();
  EXPECT_TRUE(weakListener.expired());

  placement->loadAd();
  EXPECT_EQ(lines().back(), "vorlane [WARNING] No ad slot found for adUnit position nowhere");
}

TEST_F(VorlaneInterstitialAdTest, SharedIsTheFirstLivePlacementUntilItIsGone) {
  // Cleared so the first placement created here becomes shared.
  VorlaneInterstitialAd::setShared(nullptr);
  auto first = VorlaneInterstitialAd::create("first");
  auto second = VorlaneInterstitialAd::create("second");
  EXPECT_EQ(VorlaneInterstitialAd::shared(), first);

  first.reset();
  // Once the shared placement is gone, shared() reads null even while another placement lives;
  // only a placement created after that takes over.
  EXPECT_EQ(VorlaneInterstitialAd::shared(), nullptr) << "a live second placement does not take over";
  auto third = VorlaneInterstitialAd::create("third");
  EXPECT_EQ(VorlaneInterstitialAd::shared(), third);

  VorlaneInterstitialAd::setShared(second);
  EXPECT_EQ(VorlaneInterstitialAd::shared(), second);
}

// For the thread sanitizer: the app reads and writes the members while loads, their
// completions and the presentation go on.
TEST_F(VorlaneInterstitialAdTest, MembersAreSafeToUseFromAnotherThreadDuringLoadsAndCallbacks) {
  auto placement = makePlacement();
  std::atomic<bool> stop{false};
  std::thread app([&] {
    while (!stop.load()) {
      // Reads isLoaded and writes the ad unit path in one step, while loads on the pool and
      // callbacks on the main loop touch the same members.
      placement->setAdUnitPath(placement->isLoaded() ? "/1234/ios/a" : "/1234/ios/b");
      (void)placement->isLoading();
      (void)placement->position();
      placement->setPageType("home");
      (void)placement->adEventListener();
    }
  });

  loadFilled(*placement);
  loadFilled(*placement);
  placement->show(platform::ViewController::create());
  auto presentation = backend->presentations().at(0);
  presentation.willPresent();
  presentation.dismiss();
  services.mainLoop->drain();
  stop.store(true);
  app.join();

  EXPECT_FALSE(placement->isLoaded());
  // Only willPresent and the dismissal send events; the two loads send none.
  EXPECT_EQ(listener->events().size(), 2u);  // AD_LOADED, AD_CLOSED
}

}  // namespace
}  // namespace vorlane::interstitial_test
