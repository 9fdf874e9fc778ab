/*
 * Tests VorlaneBannerAdView, a view that builds its banner on its first move into a window and
 * loads an ad into it by position. Each test uses the PositionBannerTest fixture, which supplies
 * the slot configuration, a scripted backend and bidding client, the log and a listener. A typical
 * test attaches the placement under a root controller's view, sets a position and flags, calls
 * loadAd and drains the main loop. It then compares log lines, listener events, backend banner
 * loads and the loading and loaded flags. The view's own rules fix the order: the banner is built
 * on first entry into a window, loadAd checks its guards before looking up the slot, and the
 * backend load happens during the call.
 */
#include "vorlane/ad/banner/VorlaneBannerAdView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdRequest.h"
#include "platform/adserver/AdServerError.h"
#include "platform/adserver/AdSize.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/PositionBannerTestSupport.h"

namespace vorlane {
namespace {

using platform::AdManagerRequest;
using platform::AdSize;
using platform::BannerView;
using platform::CGRect;
using platform::LayoutAttribute;
using platform::Screen;
using platform::View;
using platform::ViewController;
using platform::Window;
using testing::info;
using testing::ReceivedEvent;
using testing::slotJson;
using testing::warning;

// Expected line for a load made before the view ever entered a window; it is built from three
// pieces so the dash bytes sit exactly between the two phrases.
const std::string kNotInWindowLine = info(std::string("View not yet in window ") + "\xE2\x80\x94" + " delaying ad load.");
// Expected line when isLoading or isLoaded already holds; this guard is checked before the window
// guard.
const std::string kSkippingLine = info("Ad is already loading or has been loaded. Skipping request.");

class BannerAdViewTest : public testing::PositionBannerTest {
 protected:
  // The root controller is installed first so that attach() puts the placement inside a window,
  // and the listener is registered so events land in listener->events.
  BannerAdViewTest() {
    window->setRootViewController(rootController);
    bannerAd->setAdEventListener(listener);
  }
  // Some tests change the main screen's bounds, so restoring the default keeps a widened or
  // rotated screen from reaching later tests.
  ~BannerAdViewTest() override { Screen::main()->setBounds(Screen::kDefaultBounds); }

  // Adding the placement to the root view puts it in the window, which is the first move that
  // builds the banner.
  void attach() { rootController->view()->addSubview(bannerAd); }
  // The banner view that the placement built, if any.
  std::shared_ptr<BannerView> banner() const {
    // The dynamic cast skips any subview that is not a BannerView, and nothing is found before the
    // first move into a window.
    for (const auto& subview : bannerAd->subviews())
      if (auto found = std::dynamic_pointer_cast<BannerView>(subview)) return found;
    return nullptr;
  }

  // The window is 390 wide, but the banner's width comes from the screen bounds, as the first test
  // shows.
  std::shared_ptr<Window> window = Window::create({{0, 0}, {390, 844}});
  std::shared_ptr<ViewController> rootController = ViewController::create();
  // The 300x100 frame supplies the numbers for the layout check: the banner is centred in 300 and
  // its bottom sits at 100.
  std::shared_ptr<VorlaneBannerAdView> bannerAd = VorlaneBannerAdView::create({{0, 0}, {300, 100}});
};

TEST_F(BannerAdViewTest, FirstMoveIntoAWindowBuildsAScreenWideBannerPinnedToTheBottomCentre) {
  // A 500-wide screen makes the adaptive size differ from both the 300-wide view and the 390-wide
  // window.
  Screen::main()->setBounds({{0, 0}, {500, 900}});
  EXPECT_TRUE(bannerAd->subviews().empty()) << "nothing built before a window";

  attach();

  auto built = banner();
  ASSERT_TRUE(built);
  EXPECT_EQ(bannerAd->subviews().size(), 1u);
  EXPECT_EQ(built->adSize(), platform::currentOrientationAnchoredAdaptiveBannerAdSize(500))
      << "the screen's width, not the view's";
  EXPECT_FALSE(built->translatesAutoresizingMaskIntoConstraints());
  const auto constraints = bannerAd->constraints();
  // Exactly two active constraints, CenterX then Bottom in that order, each with the banner equal
  // to the placement and a constant of 0.
  ASSERT_EQ(constraints.size(), 2u);
  const std::vector<LayoutAttribute> attributes{LayoutAttribute::CenterX, LayoutAttribute::Bottom};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(constraints[i]->isActive());
    EXPECT_EQ(constraints[i]->firstItem(), std::static_pointer_cast<platform::LayoutItem>(built));
    EXPECT_EQ(constraints[i]->firstAttribute(), attributes[i]);
    EXPECT_EQ(constraints[i]->relation(), platform::LayoutRelation::Equal);
    EXPECT_EQ(constraints[i]->secondItem(), std::static_pointer_cast<platform::LayoutItem>(bannerAd));
    EXPECT_EQ(constraints[i]->secondAttribute(), attributes[i]);
    EXPECT_EQ(constraints[i]->constant(), 0);
  }
  bannerAd->layoutIfNeeded();
  const auto size = built->adSize().size;
  // A 320x50 size, for example, would give an origin of ((300 - 320) / 2, 100 - 50) = (-10, 50).
  EXPECT_EQ(built->frame(), (CGRect{{(300 - size.width) / 2, 100 - size.height}, size}));

  // Draining runs any deferred work, and still nothing loads or logs, so a move alone never starts
  // a load.
  services.mainLoop->drain();
  EXPECT_EQ(backend->bannerLoadCount(), 0u) << "a move never loads";
  EXPECT_TRUE(lines().empty());
}

TEST_F(BannerAdViewTest, LaterMovesNeverRebuildOrResizeTheBanner) {
  attach();
  auto built = banner();
  const auto size = built->adSize();
  // The screen becomes landscape before the second move, so a rebuilt or resized banner would pick
  // up the 844 width.
  Screen::main()->setBounds({{0, 0}, {844, 390}});

  bannerAd->removeFromSuperview();
  auto otherWindow = Window::create({{0, 0}, {844, 390}});
  // Entering another window counts as a later move: the same banner, its size and its two
  // constraints must stay as they were.
  otherWindow->addSubview(bannerAd);

  EXPECT_EQ(banner(), built);
  EXPECT_EQ(bannerAd->subviews().size(), 1u);
  EXPECT_EQ(built->adSize(), size);
  EXPECT_EQ(bannerAd->constraints().size(), 2u);
}

// One row per guard path: whether the placement is attached, its position, its preset flags and
// the single line expected.
struct GuardCase {
  const char* name;
  bool attached;
  std::optional<std::string> position;
  bool isLoading;
  bool isLoaded;
  std::string line;
};

TEST_F(BannerAdViewTest, GuardsRefuseTheLoadInOrderWithTheirLineAndNothingElse) {
  // A slot exists for "top", so every refusal below comes from a guard and not from the slot
  // lookup.
  useSlots({slotJson("/1234/ios/home", "top")});
  // The rows show the order: loading or loaded is refused first even without a window, then the
  // window is checked, then the position.
  const std::vector<GuardCase> cases = {
      {"loading", true, "top", true, false, kSkippingLine},
      {"loaded", true, "top", false, true, kSkippingLine},
      {"loaded and never in a window: the first guard wins", false, "top", false, true, kSkippingLine},
      {"never in a window", false, "top", false, false, kNotInWindowLine},
      {"never in a window and no position", false, std::nullopt, false, false, kNotInWindowLine},
      {"no position", true, std::nullopt, false, false, warning("Position missing when trying to load banner ad.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh placement so flags and window history from earlier cases cannot leak
    // in.
    auto placement = VorlaneBannerAdView::create({{0, 0}, {300, 100}});
    placement->setAdEventListener(listener);
    if (c.attached) rootController->view()->addSubview(placement);
    placement->setPosition(c.position);
    placement->setIsLoading(c.isLoading);
    placement->setIsLoaded(c.isLoaded);
    // The log is cleared after setup so that only loadAd's line is compared.
    services.log->clear();

    placement->loadAd();
    services.mainLoop->drain();

    // A refused load writes exactly one line, sends no event, starts no backend load and leaves
    // both flags as they were set.
    EXPECT_EQ(lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(placement->isLoading(), c.isLoading);
    EXPECT_EQ(placement->isLoaded(), c.isLoaded);
    EXPECT_TRUE(listener->events.empty());
    EXPECT_EQ(backend->bannerLoadCount(), 0u);
    // Detaching keeps the root view holding only the current case's placement.
    placement->removeFromSuperview();
  }
}

TEST_F(BannerAdViewTest, TheNotInWindowLineHasAnEmDash) {
  bannerAd->setPosition("top");
  // The placement was never attached, so the window guard writes the line under test.
  bannerAd->loadAd();
  ASSERT_EQ(lines().size(), 1u);
  // Searching for the exact byte sequence checks the dash between "window" and "delaying" as well
  // as the spaces around it.
  EXPECT_NE(lines()[0].find("window \xE2\x80\x94 delaying"), std::string::npos);
}

TEST_F(BannerAdViewTest, LoadLooksTheSlotUpByPositionAmongIosSlotsAndLoadsAPlainRequest) {
  attach();
  auto built = banner();
  const auto adaptive = built->adSize();
  // Each lookup case prepares the slot configuration, and c.found says whether a slot for
  // c.position exists among the iOS slots.
  for (const auto& c : testing::lookupCases()) {
    SCOPED_TRACE(c.name);
    prepare(c);
    const auto loadsBefore = backend->bannerLoadCount();
    // A found case leaves isLoading true, which would make the next case's loadAd take the skip
    // guard.
    bannerAd->setIsLoading(false);
    bannerAd->setPosition(c.position);

    bannerAd->loadAd();

    if (c.found) {
      const auto slot = foundSlot(c);
      EXPECT_EQ(lines(), (std::vector<std::string>{info("Loading ad for position " + c.position)}));
      EXPECT_TRUE(bannerAd->isLoading());
      EXPECT_TRUE(listener->events.empty());
      // The count rises before any draining, so the view loads during loadAd itself.
      ASSERT_EQ(backend->bannerLoadCount(), loadsBefore + 1) << "loaded during the call";
      const auto load = backend->bannerLoads().back();
      EXPECT_EQ(load.bannerView.lock(), built);
      EXPECT_EQ(load.adUnitID, slot.adUnitPath().path());
      // The delegate and root view controller are set at load time, before the backend answers.
      EXPECT_EQ(built->delegate(), bannerAd);
      EXPECT_EQ(built->rootViewController(), rootController);
    } else {
      EXPECT_EQ(lines(), (std::vector<std::string>{info("Loading ad for position " + c.position),
                                                   warning("No ad slot found for " + c.position)}));
      EXPECT_FALSE(bannerAd->isLoading());
      EXPECT_EQ(listener->events,
                (std::vector<ReceivedEvent>{{VorlaneAdEvent::AD_NOT_FOUND, {{"position", c.position}}}}));
      EXPECT_EQ(backend->bannerLoadCount(), loadsBefore);
    }
    EXPECT_FALSE(bannerAd->isLoaded());
    // The slot's sizes never replace the adaptive size chosen at the first move, and validAdSizes
    // stays empty.
    EXPECT_EQ(built->adSize(), adaptive) << "the slot's sizes are never applied";
    EXPECT_TRUE(built->validAdSizes().empty());
  }
}

TEST_F(BannerAdViewTest, TheRequestIsNewAndPlainWithoutBids) {
  // The slot has sizes and an imp id, yet the view neither fetches bids nor adds targeting.
  useSlots({slotJson("/1234/ios/home", "top", {{300, 250}}, "imp-top")});
  attach();
  bannerAd->setPosition("top");
  bannerAd->loadAd();
  // Clearing isLoading lets the second loadAd pass the skip guard, so the two requests can be
  // compared.
  bannerAd->setIsLoading(false);
  bannerAd->loadAd();

  ASSERT_EQ(backend->bannerLoadCount(), 2u);
  const auto loads = backend->bannerLoads();
  for (const auto& load : loads) {
    EXPECT_TRUE(load.request);
    EXPECT_FALSE(load.customTargeting);
    // Each request is a plain AdRequest, not an AdManagerRequest.
    EXPECT_FALSE(std::dynamic_pointer_cast<AdManagerRequest>(load.request));
  }
  // Each load builds a new request object.
  EXPECT_NE(loads[0].request, loads[1].request);
  services.mainLoop->drain();
  EXPECT_EQ(biddingClient->fetchCount(), 0u) << "no header bidding";
}

TEST_F(BannerAdViewTest, ALoadRefusedBeforeTheWindowIsNotRepeatedOnArrival) {
  useSlots({slotJson("/1234/ios/home", "top")});
  bannerAd->setPosition("top");
  // The window guard refuses this load, and attaching later builds the banner without replaying
  // the refused load.
  bannerAd->loadAd();
  attach();
  services.mainLoop->drain();
  EXPECT_TRUE(banner());
  EXPECT_EQ(backend->bannerLoadCount(), 0u);

  // A load made after the view has been in a window goes through.
  bannerAd->loadAd();
  EXPECT_EQ(backend->bannerLoadCount(), 1u);
}

TEST_F(BannerAdViewTest, AfterAnAdEveryLoadIsRefusedAfterAFailureOrNoSlotTheLoadRunsAgain) {
  const auto noFill = platform::adServerError(platform::AdServerErrorCode::NoFill, "No fill");
  attach();
  bannerAd->setPosition("top");

  // With no configuration the lookup fails and leaves isLoading false, so the next call can load.
  bannerAd->loadAd();  // no configuration yet
  EXPECT_FALSE(bannerAd->isLoading());
  useSlots({slotJson("/1234/ios/home", "top")});
  bannerAd->loadAd();
  ASSERT_EQ(backend->bannerLoadCount(), 1u);

  services.log->clear();
  bannerAd->loadAd();  // still loading
  EXPECT_EQ(lines(), std::vector<std::string>{kSkippingLine});

  // A failure clears isLoading while isLoaded stays false, so the next loadAd loads again.
  backend->bannerLoads()[0].failToReceiveAd(noFill);
  services.mainLoop->drain();
  bannerAd->loadAd();
  ASSERT_EQ(backend->bannerLoadCount(), 2u);

  // Once an ad has arrived, isLoaded holds and every later load is skipped with the same line.
  backend->bannerLoads()[1].receiveAd();
  services.mainLoop->drain();
  services.log->clear();
  bannerAd->loadAd();
  bannerAd->loadAd();
  EXPECT_EQ(lines(), (std::vector<std::string>{kSkippingLine, kSkippingLine}));
  EXPECT_EQ(backend->bannerLoadCount(), 2u);
}

TEST_F(BannerAdViewTest, AViewOnceInAWindowStillLoadsAfterLeavingItWithoutRootViewController) {
  useSlots({slotJson("/1234/ios/home", "top")});
  attach();
  // The view has left its window, but the banner built on the earlier move lets the load pass the
  // window guard.
  bannerAd->removeFromSuperview();
  bannerAd->setPosition("top");

  bannerAd->loadAd();

  ASSERT_EQ(backend->bannerLoadCount(), 1u);
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), banner());
  // The root view controller is null because the view sits in no controller's hierarchy when it
  // loads.
  EXPECT_EQ(banner()->rootViewController(), nullptr);
}

// The journal holds log lines, size notes and event names in one sequence so that their order can
// be checked.
struct CallbackCase {
  const char* name;
  std::function<void(const testing::ScriptedAdServerBackend::BannerLoad&)> report;
  bool isLoaded;
  bool isLoading;
  std::vector<std::string> journal;
  std::vector<ReceivedEvent> events;
};

TEST_F(BannerAdViewTest, CallbacksSetFlagsLogReportTheSizeAndSendEvents) {
  useSlots({slotJson("/1234/ios/home", "top")});
  const auto noFill = platform::adServerError(platform::AdServerErrorCode::NoFill, "No fill");
  const std::string loadedLine = info("Banner loaded successfully.");
  const std::string failedLine = warning("Banner failed: No fill");
  const std::string sizeNote = "size";
  // Receiving an ad writes the loaded line, then reports the size, then sends AD_LOADED with the
  // position. A failure writes its line and then sends AD_FAILED_TO_LOAD with only the error. The
  // other delegate callbacks produce nothing and leave isLoading true.
  const std::vector<CallbackCase> cases = {
      {"ad received", [](const auto& l) { l.receiveAd(); }, true, false,
       {loadedLine, sizeNote, "AD_LOADED"}, {{VorlaneAdEvent::AD_LOADED, {{"position", "top"}}}}},
      {"received again, as on a refresh",
       [](const auto& l) {
         l.receiveAd();
         l.receiveAd();
       },
       true, false, {loadedLine, sizeNote, "AD_LOADED", loadedLine, sizeNote, "AD_LOADED"},
       {{VorlaneAdEvent::AD_LOADED, {{"position", "top"}}}, {VorlaneAdEvent::AD_LOADED, {{"position", "top"}}}}},
      {"failed to receive: the error only", [&](const auto& l) { l.failToReceiveAd(noFill); }, false, false,
       {failedLine, "AD_FAILED_TO_LOAD"}, {{VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", "No fill"}}}}},
      {"a failure after an ad leaves isLoaded",
       [&](const auto& l) {
         l.receiveAd();
         l.failToReceiveAd(noFill);
       },
       true, false, {loadedLine, sizeNote, "AD_LOADED", failedLine, "AD_FAILED_TO_LOAD"},
       {{VorlaneAdEvent::AD_LOADED, {{"position", "top"}}}, {VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", "No fill"}}}}},
      {"the other callbacks are not taken",
       [](const auto& l) {
         // None of these four callbacks writes a line, sends an event or changes a flag.
         l.recordImpression();
         l.recordClick();
         l.presentScreen();
         l.dismissScreen();
       },
       false, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh placement per case keeps isLoaded from an earlier case from turning this load into a
    // skip.
    auto placement = VorlaneBannerAdView::create({{0, 0}, {300, 100}});
    rootController->view()->addSubview(placement);
    placement->setAdEventListener(listener);
    placement->setPosition("top");
    const auto loadsBefore = backend->bannerLoadCount();
    placement->loadAd();
    ASSERT_EQ(backend->bannerLoadCount(), loadsBefore + 1);
    const auto load = backend->bannerLoads().back();
    auto built = load.bannerView.lock();
    // One journal of lines, size reports and events, to show their order.
    std::vector<std::string> journal;
    services.log->clear();
    listener->events.clear();
    // linesSeen indexes lines(), so each log line enters the journal once, ahead of the callback
    // or event whose catchUp found it.
    std::size_t linesSeen = 0;
    auto catchUp = [&] {
      const auto all = lines();
      for (; linesSeen < all.size(); ++linesSeen) journal.push_back(all[linesSeen]);
    };
    // The size callback must receive the built banner's current ad size.
    placement->setOnLoadedAdSizeChanged([&](AdSize size) {
      catchUp();
      EXPECT_EQ(size, built->adSize());
      journal.push_back(sizeNote);
    });
    listener->onEvent = [&](VorlaneAdEvent event) {
      catchUp();
      journal.push_back(event == VorlaneAdEvent::AD_LOADED ? "AD_LOADED" : "AD_FAILED_TO_LOAD");
    };

    // report drives the delegate callbacks on the scripted load, the drain runs deferred main-loop
    // work, and the last catchUp collects lines written after the final callback.
    c.report(load);
    services.mainLoop->drain();
    catchUp();

    EXPECT_EQ(placement->isLoaded(), c.isLoaded);
    EXPECT_EQ(placement->isLoading(), c.isLoading);
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(listener->events, c.events);
    // Clearing onEvent stops its captured references to this iteration's locals from outliving
    // them.
    listener->onEvent = nullptr;
    placement->removeFromSuperview();
  }
}

TEST_F(BannerAdViewTest, PositionClearedBeforeTheAdArrivesIsSentWithoutValue) {
  useSlots({slotJson("/1234/ios/home", "top")});
  attach();
  bannerAd->setPosition("top");
  bannerAd->loadAd();
  ASSERT_EQ(backend->bannerLoadCount(), 1u);
  // The position is cleared after the load but before the answer, so the event reads it at
  // callback time and carries the key with no value.
  bannerAd->setPosition(std::nullopt);

  backend->bannerLoads()[0].receiveAd();
  services.mainLoop->drain();

  EXPECT_EQ(listener->events,
            (std::vector<ReceivedEvent>{{VorlaneAdEvent::AD_LOADED, {{"position", std::nullopt}}}}));
  EXPECT_TRUE(bannerAd->isLoaded());
}

TEST_F(BannerAdViewTest, CreatedFromStoredLayouts) {
  platform::Coder good;
  good.encode(platform::Coder::kFrameKey, CGRect{{10, 20}, {300, 60}});
  // A frame alone is enough to decode; the result has no banner yet, no position, both flags false
  // and no listener.
  auto decoded = VorlaneBannerAdView::create(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->frame(), (CGRect{{10, 20}, {300, 60}}));
  EXPECT_TRUE(decoded->subviews().empty()) << "the banner is built on the first move into a window";
  EXPECT_FALSE(decoded->position());
  EXPECT_FALSE(decoded->isLoaded());
  EXPECT_FALSE(decoded->isLoading());
  EXPECT_EQ(decoded->adEventListener(), nullptr);

  // An unreadable coder and a coder without a frame both give nullptr.
  EXPECT_EQ(VorlaneBannerAdView::create(platform::Coder::unreadable()), nullptr);
  EXPECT_EQ(VorlaneBannerAdView::create(platform::Coder()), nullptr) << "no frame";

  // A decoded view works like any other.
  useSlots({slotJson("/1234/ios/home", "top")});
  // Once in a window, a decoded view builds its banner and loads like a created one.
  rootController->view()->addSubview(decoded);
  decoded->setPosition("top");
  decoded->loadAd();
  ASSERT_EQ(backend->bannerLoadCount(), 1u);
}

}  // namespace
}  // namespace vorlane
