/*
 * Tests VorlaneBannerAdViewController, whose viewDidLoad builds a banner view sized to the
 * safe-area width and makes the controller its delegate. loadAd logs, looks the slot up by
 * position and then runs a setup that loads the view, configures the banner from the slot and pins
 * it to the bottom centre. After loadAd returns, an enrichment step on the main loop fetches bids
 * from the background pool when the slot has an imp id, builds an AdManagerRequest, passes it
 * through an optional modifier and loads it into the current adView. Delegate callbacks then set
 * flags, log and send events carrying the position. The subclasses and the bids fixture change how
 * the view loads and how the background pool runs.
 */
#include "vorlane/ad/banner/VorlaneBannerAdViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdRequest.h"
#include "platform/adserver/AdServerError.h"
#include "platform/adserver/AdSize.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "tests/support/PositionBannerTestSupport.h"

namespace vorlane {
namespace {

using platform::AdManagerRequest;
using platform::AdRequest;
using platform::AdSize;
using platform::AdSizeValue;
using platform::BannerView;
using platform::CGRect;
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;
using platform::View;
using testing::info;
using testing::ReceivedEvent;
using testing::slotJson;
using testing::warning;
using Load = testing::ScriptedAdServerBackend::BannerLoad;

// Expected line when setup or the later load finds no adView; the matching failure event carries
// kMissingBannerError.
const std::string kMissingBannerLine = warning("adView is missing when trying to load banner ad");
const std::string kMissingBannerError = "No banner view to load the ad into";

// Its view has safe-area insets from the start, so viewDidLoad() sees them.
class InsetHostController : public VorlaneBannerAdViewController {
 public:
  static std::shared_ptr<InsetHostController> make() {
    return std::shared_ptr<InsetHostController>(new InsetHostController());
  }
  // The host is 400 wide with left and right insets of 20 and 30, so viewDidLoad sees a safe-area
  // width of 350.
  void loadView() override {
    auto host = View::create({{0, 0}, {400, 800}});
    host->setSafeAreaInsets({47, 20, 34, 30});
    setView(host);
  }
};

// Its view loads without the placement's own viewDidLoad(), so no banner view is built.
class BannerlessController : public VorlaneBannerAdViewController {
 public:
  static std::shared_ptr<BannerlessController> make() {
    return std::shared_ptr<BannerlessController>(new BannerlessController());
  }
  // Only the base ViewController::viewDidLoad runs, so adView stays null and the setup takes the
  // missing-banner path.
  void viewDidLoad() override { ViewController::viewDidLoad(); }
};

class BannerViewControllerTest : public testing::PositionBannerTest {
 protected:
  BannerViewControllerTest() { controller->setAdEventListener(listener); }

  // Runs the main loop until the backend has had `count` banner loads.
  bool loadsArrive(std::size_t count) {
    // True once the backend has seen count banner loads; loads happen only while the main loop
    // runs, after loadAd has returned.
    return services.mainLoop->runUntil([&] { return backend->bannerLoadCount() >= count; });
  }
  // A controller with the listener, loaded for "top" and answered by nothing yet.
  std::shared_ptr<VorlaneBannerAdViewController> loadedController() {
    // After this returns, bannerLoads().back() belongs to the new controller, so tests can drive
    // its callbacks from there.
    auto loaded = VorlaneBannerAdViewController::create();
    loaded->setAdEventListener(listener);
    loaded->setPosition("top");
    const auto before = backend->bannerLoadCount();
    loaded->loadAd();
    EXPECT_TRUE(loadsArrive(before + 1));
    return loaded;
  }

  std::shared_ptr<VorlaneBannerAdViewController> controller = VorlaneBannerAdViewController::create();
};

// Reduces a constraint to whether its items are the banner and the host, plus its attributes,
// relation, multiplier and constant, so lists compare by value.
struct ConstraintShape {
  bool firstIsBanner;
  LayoutAttribute firstAttribute;
  LayoutRelation relation;
  bool secondIsHost;
  LayoutAttribute secondAttribute;
  double multiplier;
  double constant;
  friend bool operator==(const ConstraintShape&, const ConstraintShape&) = default;
};

// Shapes follow the order of host->constraints().
std::vector<ConstraintShape> shapesOf(const std::shared_ptr<View>& host, const std::shared_ptr<BannerView>& banner) {
  std::vector<ConstraintShape> shapes;
  for (const auto& c : host->constraints()) {
    shapes.push_back({c->firstItem() == std::static_pointer_cast<platform::LayoutItem>(banner), c->firstAttribute(),
                      c->relation(), c->secondItem() == std::static_pointer_cast<platform::LayoutItem>(host),
                      c->secondAttribute(), c->multiplier(), c->constant()});
  }
  return shapes;
}

// The two constraints the setup adds: bottom to bottom and centre X to centre X, each with
// multiplier 1 and constant 0.
const ConstraintShape kBottomToBottom{true, LayoutAttribute::Bottom, LayoutRelation::Equal, true,
                                      LayoutAttribute::Bottom, 1, 0};
const ConstraintShape kCenterToCenter{true, LayoutAttribute::CenterX, LayoutRelation::Equal, true,
                                      LayoutAttribute::CenterX, 1, 0};

TEST_F(BannerViewControllerTest, LoadLooksTheSlotUpByPositionAmongIosSlots) {
  for (const auto& c : testing::lookupCases()) {
    SCOPED_TRACE(c.name);
    prepare(c);
    const auto loadsBefore = backend->bannerLoadCount();
    auto placement = VorlaneBannerAdViewController::create();
    placement->setAdEventListener(listener);
    placement->setPosition(c.position);
    // isLoaded is preset to show that every load with a position clears it, found or not.
    placement->setIsLoaded(true);  // every load with a position clears it

    placement->loadAd();

    // The first line shows the ad unit path, empty when unset, and the second shows the position;
    // the config fetcher lines come before the lookup result.
    std::vector<std::string> expected{info("Loading ad for "), info("Loading ad for " + c.position),
                                      info("Before Config fetcher"), info("After config fetcher")};
    if (c.found) {
      const auto slot = foundSlot(c);
      expected.push_back(info("Loaded ad slot " + describe(slot)));
      EXPECT_EQ(lines(), expected);
      EXPECT_TRUE(placement->isLoading());
      EXPECT_FALSE(placement->isLoaded());
      EXPECT_TRUE(listener->events.empty());
      // The backend load arrives only once the main loop runs.
      ASSERT_TRUE(loadsArrive(loadsBefore + 1));
      const auto load = backend->bannerLoads().back();
      EXPECT_EQ(load.bannerView.lock(), placement->adView());
      EXPECT_EQ(load.adUnitID, slot.adUnitPath().path());
    } else {
      expected.push_back(warning("No ad slot found for position " + c.position));
      EXPECT_EQ(lines(), expected);
      EXPECT_FALSE(placement->isLoading());
      EXPECT_FALSE(placement->isLoaded());
      EXPECT_EQ(listener->events,
                (std::vector<ReceivedEvent>{{VorlaneAdEvent::AD_NOT_FOUND, {{"position", c.position}}}}));
      // When no slot is found the setup never runs, so the view is never loaded.
      EXPECT_FALSE(placement->isViewLoaded()) << "nothing found, nothing set up";
      services.mainLoop->drain();
      EXPECT_EQ(backend->bannerLoadCount(), loadsBefore);
    }
  }
}

TEST_F(BannerViewControllerTest, LoadWithoutPositionOnlyLogs) {
  useSlots({slotJson("/1234/ios/home", "top")});
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, info("Loading ad for ")},
      {"/app/custom/path", info("Loading ad for /app/custom/path")},
  };
  for (const auto& [adUnitPath, firstLine] : cases) {
    SCOPED_TRACE(firstLine);
    services.log->clear();
    // The ad unit path changes only the first line; without a position, loadAd stops after the
    // warning.
    controller->setAdUnitPath(adUnitPath);
    controller->setIsLoaded(true);
    controller->loadAd();
    EXPECT_EQ(lines(), (std::vector<std::string>{firstLine, warning("position is missing when trying to load banner ad")}));
    EXPECT_TRUE(controller->isLoaded()) << "flags stay as they were";
    EXPECT_FALSE(controller->isLoading());
  }
  services.mainLoop->drain();
  EXPECT_TRUE(listener->events.empty());
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_EQ(backend->bannerLoadCount(), 0u);
}

TEST_F(BannerViewControllerTest, AdUnitPathShowsInTheFirstLineOnly) {
  useSlots({slotJson("/1234/ios/home", "top")});
  controller->setAdUnitPath("/not/the/slot");
  controller->setPosition("top");
  controller->loadAd();
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines().front(), info("Loading ad for /not/the/slot"));
  ASSERT_TRUE(loadsArrive(1));
  // The load uses the slot's ad unit path, not the one set on the controller.
  EXPECT_EQ(backend->bannerLoads()[0].adUnitID, "/1234/ios/home");
}

TEST_F(BannerViewControllerTest, ViewDidLoadBuildsTheBannerForTheSafeAreaWidthWithoutAddingIt) {
  auto inset = InsetHostController::make();
  auto host = inset->view();  // 400 wide, 20 + 30 of it outside the safe area
  auto banner = inset->adView();
  ASSERT_TRUE(banner);
  // 400 - 20 - 30 = 350, so the size follows the safe-area width and not the full width.
  EXPECT_EQ(banner->adSize(), platform::currentOrientationAnchoredAdaptiveBannerAdSize(350));
  EXPECT_NE(banner->adSize(), platform::currentOrientationAnchoredAdaptiveBannerAdSize(400));
  // viewDidLoad builds the banner without adding it, setting an ad unit or making a request.
  EXPECT_EQ(banner->superview(), nullptr);
  EXPECT_FALSE(banner->adUnitID());
  EXPECT_EQ(banner->delegate(), inset) << "the controller hears every load from the start";
  EXPECT_EQ(banner->lastRequest(), nullptr);
  EXPECT_TRUE(host->constraints().empty());
}

TEST_F(BannerViewControllerTest, SetupConfiguresTheBannerAndPinsItToTheViewsOwnBottomCentre) {
  // With sizes 320x50 and 300x250, the first becomes adSize and the frame, and both become
  // validAdSizes.
  useSlots({slotJson("/1234/ios/home", "top", {{320, 50}, {300, 250}})});
  controller->setPosition("top");
  ASSERT_FALSE(controller->isViewLoaded());

  controller->loadAd();

  // Loading the view runs viewDidLoad, which builds adView before the setup configures it.
  ASSERT_TRUE(controller->isViewLoaded()) << "the setup loads the view";
  auto host = controller->view();
  auto banner = controller->adView();
  ASSERT_TRUE(banner);
  EXPECT_EQ(host->subviews().back(), banner);
  EXPECT_EQ(banner->adSize(), (AdSize{{320, 50}, 0}));
  EXPECT_EQ(banner->frame(), (CGRect{{0, 0}, {320, 50}}));
  EXPECT_EQ(banner->adUnitID(), "/1234/ios/home");
  EXPECT_EQ(banner->validAdSizes(), (std::vector<AdSizeValue>{{{{320, 50}, 0}}, {{{300, 250}, 0}}}));
  EXPECT_EQ(banner->delegate(), controller);
  EXPECT_EQ(banner->rootViewController(), controller);
  EXPECT_EQ(banner->adSizeDelegate(), nullptr);
  EXPECT_FALSE(banner->translatesAutoresizingMaskIntoConstraints());
  // Two constraints on the host, bottom then centre X, tied to the host's own edges.
  EXPECT_EQ(shapesOf(host, banner), (std::vector<ConstraintShape>{kBottomToBottom, kCenterToCenter}));
  EXPECT_EQ(backend->bannerLoadCount(), 0u) << "the request is loaded after loadAd returns";

  // The bottom edge of the view itself, not of its safe area.
  host->setSafeAreaInsets({47, 0, 34, 0});
  host->layoutIfNeeded();
  const auto bounds = host->bounds();
  // The banner is centred, with its bottom flush against the host bounds whatever the insets: a
  // 400x800 host would give (40, 750).
  EXPECT_EQ(banner->frame(), (CGRect{{(bounds.size.width - 320) / 2, bounds.size.height - 50}, {320, 50}}));

  ASSERT_TRUE(loadsArrive(1));
  const auto load = backend->bannerLoads()[0];
  EXPECT_EQ(load.bannerView.lock(), banner);
  EXPECT_FALSE(load.customTargeting) << "no bids, no targeting";
  // Without bids the request is an AdManagerRequest with no custom targeting.
  EXPECT_TRUE(std::dynamic_pointer_cast<AdManagerRequest>(load.request));
}

// The setup stops before it sets the delegate, but the controller made the banner view its
// own: the failure of the load that goes on (no ad unit id) reaches it.
TEST_F(BannerViewControllerTest, SlotWithoutSizesAddsTheBannerConfiguresNothingAndTheLoadsFailureArrives) {
  // A slot with no sizes makes the setup write "adSize is null" and stop after adding the banner,
  // before it sets the ad unit, root controller or constraints.
  useSlots({slotJson("/1234/ios/home", "top", {})});
  controller->setPosition("top");
  controller->loadAd();

  auto host = controller->view();
  auto banner = controller->adView();
  ASSERT_TRUE(banner);
  ASSERT_GE(lines().size(), 2u);
  EXPECT_EQ(lines().back(), warning("adSize is null"));
  EXPECT_EQ(host->subviews().back(), banner);
  EXPECT_EQ(banner->adSize(), platform::currentOrientationAnchoredAdaptiveBannerAdSize(host->frame().size.width));
  EXPECT_FALSE(banner->adUnitID());
  EXPECT_TRUE(banner->validAdSizes().empty());
  EXPECT_EQ(banner->delegate(), controller) << "set when viewDidLoad() built it";
  EXPECT_EQ(banner->rootViewController(), nullptr);
  EXPECT_TRUE(banner->translatesAutoresizingMaskIntoConstraints());
  EXPECT_TRUE(host->constraints().empty());
  // isLoading stays true because the enrichment is still scheduled.
  EXPECT_TRUE(controller->isLoading());

  ASSERT_TRUE(loadsArrive(1)) << "the enrichment starts all the same";
  const auto load = backend->bannerLoads()[0];
  EXPECT_EQ(load.bannerView.lock(), banner);
  EXPECT_FALSE(load.adUnitID);
  services.log->clear();
  // The failure reaches the controller as delegate, and its event carries both the error and the
  // position.
  load.failToReceiveAd(platform::adServerError(platform::AdServerErrorCode::InvalidRequest, "Ad unit ID is missing."));
  services.mainLoop->drain();

  EXPECT_FALSE(controller->isLoading());
  EXPECT_FALSE(controller->isLoaded());
  EXPECT_EQ(listener->events, (std::vector<ReceivedEvent>{{VorlaneAdEvent::AD_FAILED_TO_LOAD,
                                                           {{"error", "Ad unit ID is missing."}, {"position", "top"}}}}));
  EXPECT_EQ(lines(), std::vector<std::string>{info("VorlaneBannerAd: Ad failed to load with error: Ad unit ID is missing.")});
}

TEST_F(BannerViewControllerTest, TwoLoadsSetUpTwiceAndLoadTwiceIntoTheSameBanner) {
  useSlots({slotJson("/1234/ios/home", "top")});
  controller->setPosition("top");
  controller->loadAd();
  auto host = controller->view();
  auto banner = controller->adView();
  // An app view now sits above the banner, and the second loadAd reruns the setup: the banner
  // returns to the front and a second pair of constraints is added, four in all.
  host->addSubview(View::create({{0, 0}, {10, 10}}));  // something of the app's on top

  controller->loadAd();

  EXPECT_EQ(host->subviews().back(), banner) << "brought to the front again";
  EXPECT_EQ(shapesOf(host, banner),
            (std::vector<ConstraintShape>{kBottomToBottom, kCenterToCenter, kBottomToBottom, kCenterToCenter}));
  ASSERT_TRUE(loadsArrive(2));
  const auto loads = backend->bannerLoads();
  EXPECT_EQ(loads[0].bannerView.lock(), banner);
  EXPECT_EQ(loads[1].bannerView.lock(), banner);
  // Each load builds a new request object.
  EXPECT_NE(loads[0].request, loads[1].request);
}

TEST_F(BannerViewControllerTest, ModifierGetsTheBuiltRequestAndChoosesWhatIsLoaded) {
  useSlots({slotJson("/1234/ios/home", "top")});
  controller->setPosition("top");
  auto replacement = AdRequest::create();
  std::shared_ptr<AdRequest> received;
  bool onMainThread = false;

  // The modifier receives the AdManagerRequest the enrichment built, runs on the main loop, and
  // its return value is what gets loaded.
  controller->loadAd([&](std::shared_ptr<AdRequest> request) {
    received = request;
    onMainThread = services.mainLoop->isCurrent();
    return replacement;
  });
  EXPECT_FALSE(received) << "called by the enrichment, after loadAd returns";

  ASSERT_TRUE(loadsArrive(1));
  EXPECT_TRUE(std::dynamic_pointer_cast<AdManagerRequest>(received));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(backend->bannerLoads()[0].request, replacement);
}

// Bid requests reach the scripted bidding client from the background pool.
class BannerViewControllerBidsTest : public BannerViewControllerTest {
 protected:
  BannerViewControllerBidsTest() {
    // The waking pool lets the bid fetch run on the background pool, and the imp id on the slot
    // turns bidding on.
    platform::Services::setBackgroundPool(std::make_shared<testing::WakingPool>());
    useSlots({slotJson("/1234/ios/home", "top", {{320, 50}}, "imp-top")});
    controller->setPosition("top");
  }
  // Resetting the pool keeps it from reaching tests outside this fixture.
  ~BannerViewControllerBidsTest() override { platform::Services::setBackgroundPool(nullptr); }

  bool bidRequested() {
    return services.mainLoop->runUntil([&] { return biddingClient->fetchCount() >= 1; });
  }
};

TEST_F(BannerViewControllerBidsTest, BidsGoWithTheBannerAndTheirTargetingIsLoaded) {
  controller->loadAd();
  auto banner = controller->adView();
  ASSERT_TRUE(bidRequested());
  // The fetched bid unit refers weakly to the controller's banner.
  EXPECT_EQ(biddingClient->fetchedUnit(0).bannerView().lock(), banner);

  biddingClient->answerFetch(0, platform::BidResultCode::success, platform::Targeting{{"hb_pb", "1.00"}});
  ASSERT_TRUE(loadsArrive(1));
  const auto load = backend->bannerLoads()[0];
  EXPECT_EQ(load.bannerView.lock(), banner);
  // Each targeting value becomes a one-element list in the custom targeting.
  EXPECT_EQ(load.customTargeting,
            (platform::CustomTargeting{{"hb_pb", std::vector<std::string>{"1.00"}}}));
}

TEST_F(BannerViewControllerBidsTest, NoBannerAtTheBidsButOneAtTheLoadLoadsIntoThatOne) {
  controller->loadAd();
  auto banner = controller->adView();
  // The enrichment reads adView when it requests bids and reads it again when it loads, so
  // clearing it now affects only the bids.
  controller->setAdView(nullptr);  // before the enrichment reads it
  ASSERT_TRUE(bidRequested());
  EXPECT_TRUE(biddingClient->fetchedUnit(0).bannerView().expired()) << "the bids go without a banner view";

  controller->setAdView(banner);
  biddingClient->answerFetch(0, platform::BidResultCode::noBids);
  ASSERT_TRUE(loadsArrive(1));
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), banner);
  // A no-bids answer still loads, and isLoading stays true with no event until the backend
  // answers.
  EXPECT_TRUE(controller->isLoading());
  EXPECT_TRUE(listener->events.empty());
}

TEST_F(BannerViewControllerBidsTest, NoBannerAtTheLoadEndsTheLoadWithAFailure) {
  controller->loadAd();
  ASSERT_TRUE(bidRequested());
  // Clearing adView after the bids were requested makes the load find no banner: it writes the
  // warning, sends a failure with error and position, clears isLoading and loads nothing.
  controller->setAdView(nullptr);  // the app clears it during the bids

  biddingClient->answerFetch(0, platform::BidResultCode::noBids);
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return !controller->isLoading(); }));
  services.mainLoop->drain();
  EXPECT_EQ(lines().back(), kMissingBannerLine);
  EXPECT_EQ(listener->events,
            (std::vector<ReceivedEvent>{
                {VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", kMissingBannerError}, {"position", "top"}}}}));
  EXPECT_EQ(backend->bannerLoadCount(), 0u);
}

TEST_F(BannerViewControllerTest, NoBannerAtTheSetupEndsTheLoadWithAFailure) {
  useSlots({slotJson("/1234/ios/home", "top", {{320, 50}}, "imp-top")});
  // The setup finds no adView and fails during loadAd, so no bids are fetched and no enrichment
  // runs.
  auto bannerless = BannerlessController::make();
  bannerless->setAdEventListener(listener);
  bannerless->setPosition("top");

  bannerless->loadAd();

  ASSERT_TRUE(bannerless->isViewLoaded());
  EXPECT_EQ(lines().back(), kMissingBannerLine);
  EXPECT_FALSE(bannerless->isLoading());
  EXPECT_EQ(listener->events,
            (std::vector<ReceivedEvent>{
                {VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", kMissingBannerError}, {"position", "top"}}}}));
  services.mainLoop->drain();
  EXPECT_EQ(biddingClient->fetchCount(), 0u) << "no enrichment";
  EXPECT_EQ(backend->bannerLoadCount(), 0u);
}

TEST_F(BannerViewControllerTest, TheLoadKeepsTheControllerAliveUntilTheRequestIsLoaded) {
  useSlots({slotJson("/1234/ios/home", "top")});
  controller->setPosition("top");
  controller->loadAd();
  std::weak_ptr<VorlaneBannerAdViewController> weak = controller;
  // The caller drops its reference, but the pending enrichment keeps the controller alive until
  // the request reaches its banner and then releases it once the loop drains.
  controller.reset();

  ASSERT_TRUE(loadsArrive(1)) << "the request reached the controller's banner";
  EXPECT_EQ(backend->bannerLoads()[0].adUnitID, "/1234/ios/home");
  services.mainLoop->drain();
  EXPECT_TRUE(weak.expired()) << "and not a moment longer";
}

// Same shape as the view's case table, but events and lines are compared separately and not as one
// journal.
struct CallbackCase {
  const char* name;
  std::function<void(const Load&)> report;
  bool isLoaded;
  bool isLoading;
  std::vector<ReceivedEvent> events;
  std::vector<std::string> lines;
};

TEST_F(BannerViewControllerTest, CallbacksSetFlagsSendEventsAndLog) {
  useSlots({slotJson("/1234/ios/home", "top")});
  const auto noFill = platform::adServerError(platform::AdServerErrorCode::NoFill, "No fill");
  // Receiving sets isLoaded and clears isLoading, while failing clears isLoading only and keeps an
  // earlier isLoaded. Impression, click, present and dismiss leave isLoading true. Presenting a
  // screen logs without an event, and dismissing writes both the will and did lines before sending
  // AD_CLOSED.
  const std::vector<CallbackCase> cases = {
      {"ad received", [](const Load& l) { l.receiveAd(); }, true, false,
       {{VorlaneAdEvent::AD_LOADED, {{"position", "top"}}}},
       {info("VorlaneBannerAd: Ad loaded successfully")}},
      {"failed to receive", [&](const Load& l) { l.failToReceiveAd(noFill); }, false, false,
       {{VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", "No fill"}, {"position", "top"}}}},
       {info("VorlaneBannerAd: Ad failed to load with error: No fill")}},
      {"a failure after an ad leaves isLoaded",
       [&](const Load& l) {
         l.receiveAd();
         l.failToReceiveAd(noFill);
       },
       true, false,
       {{VorlaneAdEvent::AD_LOADED, {{"position", "top"}}},
        {VorlaneAdEvent::AD_FAILED_TO_LOAD, {{"error", "No fill"}, {"position", "top"}}}},
       {info("VorlaneBannerAd: Ad loaded successfully"), info("VorlaneBannerAd: Ad failed to load with error: No fill")}},
      {"impression recorded", [](const Load& l) { l.recordImpression(); }, false, true,
       {{VorlaneAdEvent::AD_IMPRESSION, {{"position", "top"}}}},
       {info("VorlaneBannerAd: Ad impression recorded")}},
      {"click recorded", [](const Load& l) { l.recordClick(); }, false, true,
       {{VorlaneAdEvent::AD_CLICKED, {{"position", "top"}}}},
       {info("VorlaneBannerAd: Ad recorded click")}},
      {"will present a screen", [](const Load& l) { l.presentScreen(); }, false, true, {},
       {info("VorlaneBannerAd: Ad will present screen")}},
      {"will and did dismiss a screen", [](const Load& l) { l.dismissScreen(); }, false, true,
       {{VorlaneAdEvent::AD_CLOSED, {{"position", "top"}}}},
       {info("VorlaneBannerAd: Ad will dismiss screen"), info("VorlaneBannerAd: Ad did dismiss screen")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a freshly loaded controller so flags from earlier cases do not carry over.
    auto placement = loadedController();
    services.log->clear();
    listener->events.clear();

    c.report(backend->bannerLoads().back());
    services.mainLoop->drain();

    EXPECT_EQ(placement->isLoaded(), c.isLoaded);
    EXPECT_EQ(placement->isLoading(), c.isLoading);
    EXPECT_EQ(listener->events, c.events);
    EXPECT_EQ(lines(), c.lines);
  }
}

TEST_F(BannerViewControllerTest, EventsCarryPositionWithoutValueWhenThereIsNone) {
  useSlots({slotJson("/1234/ios/home", "top")});
  auto placement = loadedController();
  // After the position is cleared, each of the five event-sending callbacks still adds a position
  // key, with no value.
  placement->setPosition(std::nullopt);
  const auto load = backend->bannerLoads().back();
  load.receiveAd();
  load.failToReceiveAd(platform::adServerError(platform::AdServerErrorCode::NoFill, "No fill"));
  load.recordImpression();
  load.recordClick();
  load.dismissScreen();
  services.mainLoop->drain();

  ASSERT_EQ(listener->events.size(), 5u);
  for (const auto& event : listener->events) {
    ASSERT_TRUE(event.data.count("position")) << event;
    EXPECT_EQ(event.data.at("position"), std::nullopt) << event;
  }
}

TEST_F(BannerViewControllerTest, AdReceivedAddsTheBannerThenSendsThenReportsTheSizeThenLogs) {
  useSlots({slotJson("/1234/ios/home", "top")});
  auto placement = loadedController();
  auto banner = placement->adView();
  // The banner is removed first so the test can show that receiving an ad adds it back before the
  // event is sent.
  banner->removeFromSuperview();
  services.log->clear();
  std::vector<std::string> journal;
  listener->onEvent = [&](VorlaneAdEvent) {
    journal.push_back("event, banner in view: " + std::to_string(banner->superview() == placement->view()));
  };
  placement->setOnLoadedAdSizeChanged([&](AdSize size) {
    journal.push_back("size " + platform::describe(size) + ", lines so far: " + std::to_string(lines().size()));
  });

  backend->bannerLoads().back().receiveAd();
  services.mainLoop->drain();

  // The size is reported after the event and before any line, since no line had been written when
  // the size arrived.
  EXPECT_EQ(journal, (std::vector<std::string>{"event, banner in view: 1",
                                               "size " + platform::describe(banner->adSize()) + ", lines so far: 0"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{info("VorlaneBannerAd: Ad loaded successfully")}));
}

TEST_F(BannerViewControllerTest, WithoutListenerFlagsAndLinesStillHappen) {
  useSlots({slotJson("/1234/ios/home", "top")});
  auto placement = loadedController();
  // The placement held the listener weakly, so no event is delivered, but the flags and the log
  // line still change.
  listener.reset();  // the placement held it weakly
  services.log->clear();

  backend->bannerLoads().back().receiveAd();
  services.mainLoop->drain();

  EXPECT_TRUE(placement->isLoaded());
  EXPECT_FALSE(placement->isLoading());
  EXPECT_EQ(lines(), (std::vector<std::string>{info("VorlaneBannerAd: Ad loaded successfully")}));
}

TEST_F(BannerViewControllerTest, CreatedFromStoredLayouts) {
  platform::Coder good;
  // A string nib name is enough to decode; a nib name of the wrong type and an unreadable coder
  // both give nullptr.
  good.encode(platform::Coder::kNibNameKey, std::string("Main"));
  auto decoded = VorlaneBannerAdViewController::create(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->nibName(), "Main");
  EXPECT_FALSE(decoded->position());
  EXPECT_FALSE(decoded->isLoaded());
  EXPECT_FALSE(decoded->isLoading());
  // adView and the size callback stay empty until the view is loaded.
  EXPECT_EQ(decoded->adView(), nullptr);
  EXPECT_FALSE(decoded->onLoadedAdSizeChanged());

  platform::Coder wrongKind;
  wrongKind.encode(platform::Coder::kNibNameKey, 3.0);
  EXPECT_EQ(VorlaneBannerAdViewController::create(wrongKind), nullptr);
  EXPECT_EQ(VorlaneBannerAdViewController::create(platform::Coder::unreadable()), nullptr);

  // Creating with a nib name and bundle keeps both.
  auto fromNib = VorlaneBannerAdViewController::create("Main", platform::Bundle{"/app"});
  EXPECT_EQ(fromNib->nibName(), "Main");
  EXPECT_EQ(fromNib->nibBundle(), platform::Bundle{"/app"});

  // A decoded controller loads like any other.
  useSlots({slotJson("/1234/ios/home", "top")});
  decoded->setPosition("top");
  // The decoded controller's view loads during the setup, which builds the adView that then
  // receives the load.
  decoded->loadAd();
  ASSERT_TRUE(loadsArrive(1));
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), decoded->adView());
}

}  // namespace
}  // namespace vorlane
