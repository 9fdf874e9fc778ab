/*
 * Tests VorlaneBannerAd, a placement view that looks up a slot in the fetched configuration by ad
 * unit path. Inside loadAd it synchronously sets up its banner view and layout constraints, then
 * fetches bids and loads the banner on later main-loop turns. The fixture installs a scripted
 * ad-server backend, a scripted bidding client and a capturing standard output, so tests can count
 * fetches and loads, answer them and fire banner callbacks by hand. Helpers build configuration
 * JSON from slots. RecordingListener snapshots the placement's flags and the log length at each
 * event to prove the order of flag updates, events and log lines.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/AdServerError.h"
#include "platform/log/StandardOutput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ScriptedAdServerBackend.h"
#include "tests/support/ScriptedBiddingClient.h"
#include "tests/support/TestServices.h"
#include "vorlane/ad/banner/VorlaneBannerAd.h"
#include "vorlane/config/ConfigFetcher.h"

namespace vorlane {
namespace {

using platform::AdSize;
using platform::BidResultCode;
using platform::CGRect;
using platform::CustomTargeting;
using platform::LayoutAttribute;
using platform::LayoutRelation;
using BannerLoad = testing::ScriptedAdServerBackend::BannerLoad;
using Texts = std::vector<std::string>;

// Accumulates every write to standard output; the mutex keeps writes and reads from racing if they
// come from different threads, and text returns a copy taken under the lock.
class CapturingStandardOutput : public platform::StandardOutput {
 public:
  void write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    text_ += text;
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  // Mutable so the const text() can still lock it.
  mutable std::mutex mutex_;
  std::string text_;
};

// One event, with what the placement's flags and the log held when it came.
struct Observed {
  VorlaneAdEvent event;
  std::optional<std::map<std::string, std::string>> data;  // texts only
  // Both flags read as false when the placement is already gone at the time of the event.
  bool isLoaded;
  bool isLoading;
  // A value of 0 after the log was cleared proves the event came before its own log line.
  std::size_t logLinesBefore;
};

// Holds the placement weakly so that listening never keeps it alive; the snapshot is taken inside
// the callback, at the moment the event is sent.
class RecordingListener : public AdEventListener {
 public:
  RecordingListener(std::weak_ptr<VorlaneBannerAd> placement, std::shared_ptr<testing::CapturingLog> log)
      : placement_(std::move(placement)), log_(std::move(log)) {}

  void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) override {
    std::optional<std::map<std::string, std::string>> texts;
    if (data) {
      texts.emplace();
      // Every value is turned into text; a value that is not text is recorded as "(not a text)" so
      // a wrong type fails the comparison instead of vanishing.
      for (const auto& [key, value] : *data) (*texts)[key] = textValue(*data, key).value_or("(not a text)");
    }
    auto placement = placement_.lock();
    events.push_back({event, std::move(texts), placement && placement->isLoaded(),
                      placement && placement->isLoading(), log_->lines().size()});
  }

  std::vector<Observed> events;

 private:
  std::weak_ptr<VorlaneBannerAd> placement_;
  std::shared_ptr<testing::CapturingLog> log_;
};

// A slot of a configuration document; sizes as {width, height}.
std::string slot(const std::string& path, const std::string& position,
                 const std::vector<std::pair<int, int>>& sizes = {{320, 50}},
                 const std::optional<std::string>& storedImpressionPath = std::nullopt) {
  std::string json = R"({"adUnitPath":{"path":")" + path + R"(","adUnit":{"position":")" + position +
                     R"("}},"sizes":[)";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A comma goes before every size but the first; an empty list yields "sizes":[].
    json += (i ? "," : "") + std::string(R"({"width":)") + std::to_string(sizes[i].first) +
            R"(,"height":)" + std::to_string(sizes[i].second) + "}";
  }
  json += R"(],"sdk":{)";
  // The prebid object appears only with a stored impression path; otherwise sdk stays an empty
  // object.
  if (storedImpressionPath) json += R"("prebid":{"storedImpressionPath":")" + *storedImpressionPath + R"("})";
  return json + "}}";
}

std::string document(const std::vector<std::string>& slots) {
  std::string joined;
  // Slots are joined with commas, and no slots gives "slots":[], a configuration that decodes but
  // holds nothing to find.
  for (const auto& s : slots) joined += (joined.empty() ? "" : ",") + s;
  return R"({"enabled":true,"slots":[)" + joined + R"(],"sdks":{}})";
}

class VorlaneBannerAdTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the scripted services exist when installed.
  // Clearing the shared placement makes shared() start empty in each test.
  VorlaneBannerAdTest() {
    platform::Services::setAdServerBackend(backend);
    platform::Services::setBiddingClient(bidding);
    platform::Services::setStandardOutput(output);
    VorlaneBannerAd::setShared(nullptr);
  }
  ~VorlaneBannerAdTest() override {
    // Draining first lets queued callbacks run while the scripted services are still installed;
    // only then is the global state reset for the next test.
    services.mainLoop->drain();
    ConfigFetcher::shared().setConfig(std::nullopt);
    VorlaneBannerAd::setShared(nullptr);
    platform::Services::setAdServerBackend(nullptr);
    platform::Services::setBiddingClient(nullptr);
    platform::Services::setStandardOutput(nullptr);
  }

  static void configure(const std::string& json) {
    auto configuration = VorlaneConfiguration::decode(json);
    // A failed decode ends only this helper, but it still fails the test with the decoder's
    // description.
    ASSERT_TRUE(configuration.ok()) << configuration.error().description();
    ConfigFetcher::shared().setConfig(configuration.value());
  }

  std::shared_ptr<RecordingListener> listenTo(const std::shared_ptr<VorlaneBannerAd>& placement) {
    auto listener = std::make_shared<RecordingListener>(placement, services.log);
    placement->setAdEventListener(listener);
    return listener;
  }

  // The scripted backends count across every case of a test, so callers pass cumulative targets
  // and assert the result so that a load that never comes fails the test.
  bool runUntilBannerLoads(std::size_t count) {
    return services.mainLoop->runUntil([&] { return backend->bannerLoadCount() >= count; });
  }
  bool runUntilFetches(std::size_t count) {
    return services.mainLoop->runUntil([&] { return bidding->fetchCount() >= count; });
  }

  testing::TestServices services;
  // Each test gets fresh scripted backends, so counts start at zero per test, not per case.
  std::shared_ptr<testing::ScriptedAdServerBackend> backend = std::make_shared<testing::ScriptedAdServerBackend>();
  std::shared_ptr<testing::ScriptedBiddingClient> bidding = std::make_shared<testing::ScriptedBiddingClient>();
  std::shared_ptr<CapturingStandardOutput> output = std::make_shared<CapturingStandardOutput>();
};

// These rebuild the prefix the log adds to each line, so expectations can be written from bare
// messages.
std::string info(const std::string& message) { return "vorlane [INFO] " + message; }
std::string warning(const std::string& message) { return "vorlane [WARNING] " + message; }

// Matches only slots built with slot()'s single default size and no stored impression path, which
// is how every lookup case is built.
std::string loadedSlotLine(const std::string& path, const std::string& position) {
  return info("Loaded ad slot VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: \"" + path +
              "\", adUnit: VorlaneAdUnit(position: \"" + position +
              "\")), sizes: [VorlaneAdSize], sdk: VorlaneAdSlotSdkParams(prebid: nil))");
}

TEST_F(VorlaneBannerAdTest, LooksTheSlotUpByItsWholePathAndLogsEachStep) {
  const std::string lookup = document({
      slot("/6499/ios/app/top", "first"),
      slot("/6499/ios/app/top", "second"),
      slot("/6499/android/app/side", "side"),
      slot("/6499/ios/caf\\u00e9", "precomposed"),
  });
  // This is "cafe" followed by a combining acute accent, canonically equivalent to the precomposed
  // é in the fourth slot, so the lookup must compare by canonical equivalence.
  const std::string decomposedCafe = "/6499/ios/cafe\u0301";
  // These are the lines every lookup with a path writes before its result; "Loading ad for"
  // appears twice.
  auto before = [](const std::string& path) {
    return std::vector<std::string>{info("Loading ad for " + path), info("Loading ad for " + path),
                                    info("Before Config fetcher"), info("After config fetcher")};
  };
  auto plus = [](std::vector<std::string> lines, const std::string& line) {
    lines.push_back(line);
    return lines;
  };
  struct Case {
    const char* name;
    std::optional<std::string> configuration;
    std::optional<std::string> adUnitPath;
    std::vector<std::string> lines;
    bool notFound;  // AD_NOT_FOUND with the path
    bool isLoading;
    bool isLoaded;
  };
  // Every case forces both flags true first. The expectations show that a missing path leaves both
  // true and a miss clears both. A found slot clears isLoaded but keeps isLoading. Of two slots
  // with the same path, the first wins. Letter case and trailing blanks are not ignored, and an
  // empty path is searched for like any other.
  const std::vector<Case> cases = {
      {"no path", lookup, std::nullopt,
       {info("Loading ad for "), warning("adUnitPath is missing when trying to load banner ad")}, false, true, true},
      {"no configuration yet", std::nullopt, "/6499/ios/app/top",
       plus(before("/6499/ios/app/top"), warning("No ad slot found for adUnitPath /6499/ios/app/top")), true, false,
       false},
      {"no slots", document({}), "/6499/ios/app/top",
       plus(before("/6499/ios/app/top"), warning("No ad slot found for adUnitPath /6499/ios/app/top")), true, false,
       false},
      {"the first of two slots with the path", lookup, "/6499/ios/app/top",
       plus(before("/6499/ios/app/top"), loadedSlotLine("/6499/ios/app/top", "first")), false, true, false},
      {"a path without ios", lookup, "/6499/android/app/side",
       plus(before("/6499/android/app/side"), loadedSlotLine("/6499/android/app/side", "side")), false, true, false},
      {"canonically equivalent", lookup, decomposedCafe,
       plus(before(decomposedCafe), loadedSlotLine("/6499/ios/caf\u00e9", "precomposed")), false, true, false},
      {"letter case differs", lookup, "/6499/IOS/app/top",
       plus(before("/6499/IOS/app/top"), warning("No ad slot found for adUnitPath /6499/IOS/app/top")), true, false,
       false},
      {"trailing blank", lookup, "/6499/ios/app/top ",
       plus(before("/6499/ios/app/top "), warning("No ad slot found for adUnitPath /6499/ios/app/top ")), true,
       false, false},
      {"empty path is searched for", lookup, "",
       plus(before(""), warning("No ad slot found for adUnitPath ")), true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared per case because the whole line list is compared.
    services.log->clear();
    if (c.configuration)
      configure(*c.configuration);
    else
      ConfigFetcher::shared().setConfig(std::nullopt);
    // Loads are counted from here, as the scripted backend keeps counting across cases.
    const auto loadsBefore = backend->bannerLoadCount();
    auto placement = VorlaneBannerAd::create(c.adUnitPath);
    placement->setIsLoaded(true);
    placement->setIsLoading(true);
    auto listener = listenTo(placement);

    placement->loadAd();

    EXPECT_EQ(services.log->lines(), c.lines);
    EXPECT_EQ(placement->isLoading(), c.isLoading);
    EXPECT_EQ(placement->isLoaded(), c.isLoaded);
    if (c.notFound) {
      ASSERT_EQ(listener->events.size(), 1u);
      EXPECT_EQ(listener->events[0].event, VorlaneAdEvent::AD_NOT_FOUND);
      // The event's data carries the path exactly as asked for, including the empty one.
      EXPECT_EQ(listener->events[0].data, (std::map<std::string, std::string>{{"adUnitPath", *c.adUnitPath}}));
    } else {
      EXPECT_TRUE(listener->events.empty());
    }

    // Only a found slot goes on to a load, with the placement's own path as ad unit id.
    const bool found = !c.notFound && c.adUnitPath;
    if (found) {
      ASSERT_TRUE(runUntilBannerLoads(loadsBefore + 1));
      EXPECT_EQ(backend->bannerLoads().back().adUnitID, c.adUnitPath);
    }
    services.mainLoop->drain();
    // After the drain, a found slot has made exactly one load and any other case none, so a miss
    // never loads later either.
    EXPECT_EQ(backend->bannerLoadCount(), loadsBefore + (found ? 1 : 0));
  }
}

TEST_F(VorlaneBannerAdTest, SetsTheBannerUpFromTheSlotBeforeTheEnrichmentBegins) {
  configure(document({slot("/6499/ios/app/top", "top", {{300, 250}, {320, 50}}, "imp-top")}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  // The banner view exists before any load, at the standard banner size, and has not yet been
  // added to the placement.
  auto banner = placement->adView();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->adSize(), platform::kAdSizeBanner);
  EXPECT_EQ(banner->superview(), nullptr) << "not in the placement before a load";

  placement->loadAd();

  // Only the view setup happens inside loadAd; bid fetching and loading come on later main-loop
  // turns.
  EXPECT_EQ(bidding->fetchCount(), 0u) << "the enrichment runs after loadAd has returned";
  EXPECT_EQ(backend->bannerLoadCount(), 0u);
  EXPECT_EQ(banner->superview(), placement);
  EXPECT_FALSE(banner->translatesAutoresizingMaskIntoConstraints());
  // The first slot size becomes the banner's size and frame, and all slot sizes, in order, become
  // its valid sizes.
  EXPECT_EQ(banner->adSize(), (AdSize{{300, 250}, 0}));
  EXPECT_EQ(banner->frame().size, (platform::CGSize{300, 250}));
  EXPECT_EQ(banner->adUnitID(), "/6499/ios/app/top");
  EXPECT_EQ(banner->validAdSizes(), (std::vector<platform::AdSizeValue>{{AdSize{{300, 250}, 0}},
                                                                         {AdSize{{320, 50}, 0}}}));
  EXPECT_EQ(banner->delegate(), placement);
  EXPECT_EQ(banner->adSizeDelegate(), placement);
  EXPECT_EQ(banner->rootViewController(), nullptr) << "the placement is in no controller's view";

  const auto constraints = placement->constraints();
  // Exactly two constraints are installed: the banner's bottom equals the safe area's bottom, and
  // its centre x equals the placement's.
  ASSERT_EQ(constraints.size(), 2u);
  EXPECT_EQ(constraints[0]->firstItem(), banner);
  EXPECT_EQ(constraints[0]->firstAttribute(), LayoutAttribute::Bottom);
  EXPECT_EQ(constraints[0]->secondItem(), placement->safeAreaLayoutGuide());
  EXPECT_EQ(constraints[0]->secondAttribute(), LayoutAttribute::Bottom);
  EXPECT_EQ(constraints[1]->firstItem(), banner);
  EXPECT_EQ(constraints[1]->firstAttribute(), LayoutAttribute::CenterX);
  EXPECT_EQ(constraints[1]->secondItem(), placement);
  EXPECT_EQ(constraints[1]->secondAttribute(), LayoutAttribute::CenterX);
  for (const auto& constraint : constraints) {
    EXPECT_EQ(constraint->relation(), LayoutRelation::Equal);
    EXPECT_EQ(constraint->multiplier(), 1);
    EXPECT_EQ(constraint->constant(), 0);
  }

  // The bids go with the banner view as the setup left it.
  ASSERT_TRUE(runUntilFetches(1));
  const auto unit = bidding->fetchedUnit(0);
  EXPECT_EQ(unit.configurationId(), "imp-top");
  EXPECT_EQ(unit.bannerView().lock(), banner);
  // A no-bids answer still goes on to the banner load.
  bidding->answerFetch(0, BidResultCode::noBids);
  ASSERT_TRUE(runUntilBannerLoads(1));
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), banner);
}

TEST_F(VorlaneBannerAdTest, BidTargetingAndTheModifierReachTheAdServerClient) {
  struct Case {
    const char* name;
    BidResultCode code;
    std::optional<platform::Targeting> targeting;
    bool withModifier;
    std::optional<CustomTargeting> expected;
  };
  // Bid targeting reaches the request as lists of one text each, while the modifier's value stays
  // a plain string. A bid with no modifier, or a modifier without a bid, gives just its own keys.
  // With neither, there is no custom targeting at all.
  const std::vector<Case> cases = {
      {"a bid, no modifier", BidResultCode::success, platform::Targeting{{"hb_pb", "1.20"}, {"hb_bidder", "rubicon"}},
       false, CustomTargeting{{"hb_pb", Texts{"1.20"}}, {"hb_bidder", Texts{"rubicon"}}}},
      {"a bid and a modifier adding a key", BidResultCode::success, platform::Targeting{{"hb_pb", "1.20"}}, true,
       CustomTargeting{{"hb_pb", Texts{"1.20"}}, {"section", std::string("sports")}}},
      {"no bid, no modifier", BidResultCode::noBids, std::nullopt, false, std::nullopt},
      {"no bid and a modifier", BidResultCode::timedOut, std::nullopt, true,
       CustomTargeting{{"section", std::string("sports")}}},
  };
  configure(document({slot("/6499/ios/app/top", "top", {{320, 50}, {300, 250}}, "imp-top")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case makes one fetch and one load, so this index serves both the fetch and the load
    // lists.
    const auto index = bidding->fetchCount();
    auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
    int modifierCalls = 0;
    if (c.withModifier) {
      // The expected targeting in the modifier case holds both keys, so the modifier runs after
      // the bid targeting is already on the request.
      placement->loadAd([&](std::shared_ptr<platform::AdRequest> request) {
        ++modifierCalls;
        auto targeting = request->customTargeting().value_or(CustomTargeting{});
        targeting["section"] = std::string("sports");
        request->setCustomTargeting(targeting);
        return request;
      });
    } else {
      placement->loadAd();
    }
    ASSERT_TRUE(runUntilFetches(index + 1));
    const auto unit = bidding->fetchedUnit(index);
    // Built from slot sizes {320, 50} and {300, 250}: the primary size is the first, and the
    // additional sizes list all of them, the primary included.
    EXPECT_EQ(unit.primarySize(), (platform::CGSize{320, 50}));
    EXPECT_EQ(unit.additionalSizes(), (std::vector<platform::CGSize>{{320, 50}, {300, 250}}));
    bidding->answerFetch(index, c.code, c.targeting);
    ASSERT_TRUE(runUntilBannerLoads(index + 1));

    const auto load = backend->bannerLoads()[index];
    EXPECT_EQ(load.bannerView.lock(), placement->adView());
    EXPECT_EQ(load.adUnitID, "/6499/ios/app/top");
    EXPECT_NE(std::dynamic_pointer_cast<platform::AdManagerRequest>(load.request), nullptr);
    EXPECT_EQ(load.customTargeting, c.expected);
    EXPECT_EQ(modifierCalls, c.withModifier ? 1 : 0);
  }
}

TEST_F(VorlaneBannerAdTest, TwoLoadsLeaveTwoConstraintsAndLoadTwice) {
  configure(document({slot("/6499/ios/app/top", "top")}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  placement->loadAd();
  // The second setup removes the banner and its constraints before adding them again, so it
  // neither duplicates the subview nor doubles the constraints.
  placement->loadAd();

  const auto banner = placement->adView();
  EXPECT_EQ(placement->subviews(), (std::vector<std::shared_ptr<platform::View>>{banner}));
  EXPECT_EQ(placement->constraints().size(), 2u);
  EXPECT_EQ(banner->constraintsInvolving().size(), 2u) << "the first setup's constraints went with the removal";

  ASSERT_TRUE(runUntilBannerLoads(2));
  const auto loads = backend->bannerLoads();
  EXPECT_EQ(loads[0].bannerView.lock(), banner);
  EXPECT_EQ(loads[1].bannerView.lock(), banner);
  // Each load builds its own request object.
  EXPECT_NE(loads[0].request, loads[1].request);
}

TEST_F(VorlaneBannerAdTest, ASlotWithoutSizesTakesTheBannerOutAndStillLoads) {
  configure(document({slot("/6499/ios/app/top", "top", {{300, 250}})}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  placement->loadAd();
  ASSERT_TRUE(runUntilBannerLoads(1));
  const auto banner = placement->adView();
  ASSERT_EQ(banner->superview(), placement);

  // Same path, but now with no sizes and a stored impression path.
  configure(document({slot("/6499/ios/app/top", "top", {}, "imp-top")}));
  services.log->clear();
  placement->loadAd();

  const auto lines = services.log->lines();
  ASSERT_GE(lines.size(), 2u);
  // rfind with position 0 checks that the second-to-last line starts with the "Loaded ad slot"
  // prefix.
  EXPECT_EQ(lines[lines.size() - 2].rfind(info("Loaded ad slot "), 0), 0u);
  EXPECT_EQ(lines.back(), warning("adSize is null"));
  // With no sizes, setup takes the banner out of the placement and drops the constraints, but
  // leaves isLoading set.
  EXPECT_EQ(banner->superview(), nullptr);
  EXPECT_TRUE(placement->subviews().empty());
  EXPECT_TRUE(placement->constraints().empty());
  EXPECT_EQ(banner->adSize(), (AdSize{{300, 250}, 0})) << "keeps what the earlier setup gave it";
  EXPECT_TRUE(placement->isLoading());

  // The adapter answers a slot without sizes at once, with nothing.
  ASSERT_TRUE(runUntilBannerLoads(2));
  // No bid fetch was made for either load.
  EXPECT_EQ(bidding->fetchCount(), 0u);
  EXPECT_EQ(backend->bannerLoads()[1].bannerView.lock(), banner);
  EXPECT_EQ(backend->bannerLoads()[1].customTargeting, std::nullopt);
}

// The setup of a slot without sizes stops before it sets the delegates; the load it goes on
// with (into a banner view without an ad unit id) must still reach the placement.
TEST_F(VorlaneBannerAdTest, ANewPlacementWhoseSlotHasNoSizesHearsTheFailureOfItsLoad) {
  configure(document({slot("/6499/ios/app/top", "top", {})}));
  // This is the error the scripted load will report, shaped like the backend's own missing-id
  // refusal.
  const auto missingId =
      platform::adServerError(platform::AdServerErrorCode::InvalidRequest, "Ad unit ID is missing.");
  struct Case {
    const char* name;
    std::function<std::shared_ptr<VorlaneBannerAd>()> make;
  };
  const std::vector<Case> cases = {
      {"created with its path", [] { return VorlaneBannerAd::create("/6499/ios/app/top"); }},
      {"from a stored layout",
       [] {
         // A placement restored from a coder that holds only a frame starts without a path, so the
         // path is set afterwards.
         auto placement =
             VorlaneBannerAd::create(platform::Coder().encode(platform::Coder::kFrameKey, CGRect{{0, 0}, {320, 50}}));
         if (placement) placement->setAdUnitPath("/6499/ios/app/top");
         return placement;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = backend->bannerLoadCount();
    auto placement = c.make();
    ASSERT_NE(placement, nullptr);
    auto listener = listenTo(placement);
    placement->loadAd();
    // Setup stopped at the missing sizes, before the delegates and the ad unit id were set.
    ASSERT_EQ(services.log->lines().back(), warning("adSize is null"));

    ASSERT_TRUE(runUntilBannerLoads(index + 1));
    const auto load = backend->bannerLoads()[index];
    EXPECT_EQ(load.bannerView.lock(), placement->adView());
    // The ad unit id was never set because setup ended early.
    EXPECT_EQ(load.adUnitID, std::nullopt);
    services.log->clear();
    // Firing the failure on the scripted load reaches the placement even though setup never set it
    // as the banner's delegate.
    load.failToReceiveAd(missingId);
    services.mainLoop->drain();

    EXPECT_FALSE(placement->isLoading());
    EXPECT_FALSE(placement->isLoaded());
    ASSERT_EQ(listener->events.size(), 1u);
    EXPECT_EQ(listener->events[0].event, VorlaneAdEvent::AD_FAILED_TO_LOAD);
    // The event data's error text is the error's description, which also ends the log line.
    EXPECT_EQ(listener->events[0].data, (std::map<std::string, std::string>{{"error", "Ad unit ID is missing."}}));
    EXPECT_EQ(services.log->lines(),
              std::vector<std::string>{info("VorlaneBannerAd: Ad failed to load with error: Ad unit ID is missing.")});
  }
}

TEST_F(VorlaneBannerAdTest, TheRootViewControllerComesFromTheResponderChain) {
  configure(document({slot("/6499/ios/app/top", "top")}));
  struct Case {
    const char* name;
    // Puts the placement somewhere; gives the controller expected, and keeps the tree alive.
    std::function<std::shared_ptr<platform::ViewController>(const std::shared_ptr<VorlaneBannerAd>&,
                                                             std::vector<std::shared_ptr<void>>&)>
        place;
  };
  const std::vector<Case> cases = {
      {"in no tree", [](auto&, auto&) { return nullptr; }},
      {"in a tree of plain views",
       [](auto& placement, auto& keep) {
         auto top = platform::View::create({{0, 0}, {400, 800}});
         top->addSubview(placement);
         keep.push_back(top);
         return nullptr;
       }},
      {"deep inside a controller's view",
       [](auto& placement, auto& keep) {
         auto controller = platform::ViewController::create();
         auto container = platform::View::create({{0, 0}, {400, 300}});
         controller->view()->addSubview(container);
         container->addSubview(placement);
         keep.push_back(controller);
         return controller;
       }},
      {"a controller's own view",
       [](auto& placement, auto& keep) {
         auto controller = platform::ViewController::create();
         controller->setView(placement);
         keep.push_back(controller);
         return controller;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
    // Elements are type-erased so that views and controllers can share one list.
    std::vector<std::shared_ptr<void>> keep;
    const auto expected = c.place(placement, keep);
    const auto loads = backend->bannerLoadCount();
    placement->loadAd();
    // The root view controller is the nearest controller above the placement, or the one whose own
    // view the placement is; it is nullptr outside any controller.
    EXPECT_EQ(placement->adView()->rootViewController(), expected);
    // Each case waits for its own load so the next case counts from after it.
    ASSERT_TRUE(runUntilBannerLoads(loads + 1));
  }
}

TEST_F(VorlaneBannerAdTest, TheBannerLandsAtTheBottomOfTheSafeAreaCentred) {
  configure(document({slot("/6499/ios/app/top", "top")}));
  auto window = platform::Window::create({{0, 0}, {390, 844}});
  window->setSafeAreaInsets({47, 0, 34, 0});
  auto controller = platform::ViewController::create();
  window->setRootViewController(controller);
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  // This frame ends at the window's bottom edge, 844, so the 34-point bottom inset falls inside
  // it.
  placement->setFrame({{0, 600}, {390, 244}});  // reaches under the home indicator
  controller->view()->addSubview(placement);

  placement->loadAd();

  const auto banner = placement->adView();
  EXPECT_EQ(banner->rootViewController(), controller);
  // The placement's safe area ends 34 points above its 244-point height, at y 210. A 320 by 50
  // banner therefore sits at y 210 - 50 = 160 and x (390 - 320) / 2 = 35. In window coordinates
  // that is 600 + 160 = 760.
  EXPECT_EQ(banner->frame(), (CGRect{{35, 160}, {320, 50}}));
  EXPECT_EQ(banner->convert(banner->bounds(), nullptr), (CGRect{{35, 760}, {320, 50}}));
  ASSERT_TRUE(runUntilBannerLoads(1));
}

TEST_F(VorlaneBannerAdTest, CallbacksSetTheFlagsThenSendTheEventThenLog) {
  const platform::Error noFill = platform::adServerError(platform::AdServerErrorCode::NoFill, "Request Error: No ad to show.");
  struct Case {
    const char* name;
    bool receivedBefore;  // an ad came before, without a new load
    std::function<void(const BannerLoad&)> callback;
    std::optional<VorlaneAdEvent> event;
    std::optional<std::map<std::string, std::string>> data;
    std::vector<std::string> lines;
    bool isLoaded;
    bool isLoading;
    std::string standardOutput;
  };
  // A received ad sets isLoaded and clears isLoading. A failure clears isLoading but leaves
  // isLoaded as it was, so it stays true after an earlier ad. The other callbacks keep the flags
  // set by the load. A presented screen does nothing, and a size change only writes to standard
  // output.
  const std::vector<Case> cases = {
      {"ad received", false, [](const BannerLoad& l) { l.receiveAd(); }, VorlaneAdEvent::AD_LOADED, std::nullopt,
       {info("Ad loaded successfully")}, true, false, ""},
      {"failed to receive", false, [&](const BannerLoad& l) { l.failToReceiveAd(noFill); },
       VorlaneAdEvent::AD_FAILED_TO_LOAD, std::map<std::string, std::string>{{"error", "Request Error: No ad to show."}},
       {info("VorlaneBannerAd: Ad failed to load with error: Request Error: No ad to show.")}, false, false, ""},
      {"failed after an ad came", true, [&](const BannerLoad& l) { l.failToReceiveAd(noFill); },
       VorlaneAdEvent::AD_FAILED_TO_LOAD, std::map<std::string, std::string>{{"error", "Request Error: No ad to show."}},
       {info("VorlaneBannerAd: Ad failed to load with error: Request Error: No ad to show.")}, true, false, ""},
      {"impression", false, [](const BannerLoad& l) { l.recordImpression(); }, VorlaneAdEvent::AD_IMPRESSION,
       std::nullopt, {info("VorlaneBannerAd: Ad impression recorded")}, false, true, ""},
      {"screen dismissed", false, [](const BannerLoad& l) { l.dismissScreen(); }, VorlaneAdEvent::AD_CLOSED,
       std::nullopt, {info("VorlaneBannerAd: Ad did dismiss screen")}, false, true, ""},
      {"click", false, [](const BannerLoad& l) { l.recordClick(); }, VorlaneAdEvent::AD_CLICKED, std::nullopt,
       {info("VorlaneBannerAd: Ad clicked")}, false, true, ""},
      {"screen presented: not taken", false, [](const BannerLoad& l) { l.presentScreen(); }, std::nullopt,
       std::nullopt, {}, false, true, ""},
      {"ad size will change", false, [](const BannerLoad& l) { l.changeAdSize(AdSize{{300, 250}, 0}); },
       std::nullopt, std::nullopt, {}, false, true,
       "Make your app layout changes here, if necessary. New banner ad size will be "
       "AdSize(size: (300.0, 250.0), flags: 0).\n"},
  };
  configure(document({slot("/6499/ios/app/top", "top")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = backend->bannerLoadCount();
    auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
    placement->loadAd();
    ASSERT_TRUE(runUntilBannerLoads(index + 1));
    const auto load = backend->bannerLoads()[index];
    // The earlier ad is received before the listener is installed and the log cleared, so only the
    // callback under test is observed.
    if (c.receivedBefore) {
      load.receiveAd();
      services.mainLoop->drain();
    }
    auto listener = listenTo(placement);
    services.log->clear();
    const auto outputBefore = output->text();

    c.callback(load);
    services.mainLoop->drain();

    EXPECT_EQ(services.log->lines(), c.lines);
    EXPECT_EQ(placement->isLoaded(), c.isLoaded);
    EXPECT_EQ(placement->isLoading(), c.isLoading);
    // Only output written during this callback is compared.
    EXPECT_EQ(output->text().substr(outputBefore.size()), c.standardOutput);
    if (c.event) {
      ASSERT_EQ(listener->events.size(), 1u);
      const auto& observed = listener->events[0];
      EXPECT_EQ(observed.event, *c.event);
      EXPECT_EQ(observed.data, c.data);
      EXPECT_EQ(observed.isLoaded, c.isLoaded) << "the flags are set before the event";
      EXPECT_EQ(observed.isLoading, c.isLoading);
      EXPECT_EQ(observed.logLinesBefore, 0u) << "the line is written after the event";
    } else {
      EXPECT_TRUE(listener->events.empty());
    }
  }
}

TEST_F(VorlaneBannerAdTest, AGoneListenerGetsNothingAndTheRestStillHappens) {
  configure(document({slot("/6499/ios/app/top", "top")}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  auto listener = listenTo(placement);
  std::weak_ptr<RecordingListener> watch = listener;
  listener.reset();
  EXPECT_TRUE(watch.expired()) << "the placement does not keep its listener alive";
  // The placement holds its listener weakly, so it reads back as null once the listener is gone.
  EXPECT_EQ(placement->adEventListener(), nullptr);

  placement->loadAd();
  ASSERT_TRUE(runUntilBannerLoads(1));
  // With no listener, a received ad still sets the flags and logs.
  backend->bannerLoads()[0].receiveAd();
  services.mainLoop->drain();
  EXPECT_TRUE(placement->isLoaded());
  EXPECT_FALSE(placement->isLoading());
  EXPECT_EQ(services.log->lines().back(), info("Ad loaded successfully"));

  placement->setAdUnitPath("/6499/ios/unknown");
  placement->loadAd();
  // A miss after a successful load clears isLoading just as on a fresh placement.
  EXPECT_FALSE(placement->isLoading());
  EXPECT_EQ(services.log->lines().back(), warning("No ad slot found for adUnitPath /6499/ios/unknown"));
}

TEST_F(VorlaneBannerAdTest, SharedIsTheFirstLivePlacementAndGetsTheBannerOfEachSetup) {
  configure(document({slot("/6499/ios/a", "a"), slot("/6499/ios/b", "b")}));
  auto a = VorlaneBannerAd::create("/6499/ios/a");
  auto b = VorlaneBannerAd::create("/6499/ios/b");
  auto stored = VorlaneBannerAd::create(platform::Coder().encode(platform::Coder::kFrameKey, CGRect{{0, 0}, {320, 50}}));
  ASSERT_NE(stored, nullptr);
  // A placement restored from a stored layout has no path, and shared() stays the first placement
  // created with a path.
  EXPECT_EQ(stored->adUnitPath(), std::nullopt);
  EXPECT_EQ(VorlaneBannerAd::shared(), a);

  const auto bannerOfA = a->adView();
  const auto bannerOfB = b->adView();
  b->loadAd();
  // B's setup assigns its banner view to the shared placement A, so both hold the same view.
  EXPECT_EQ(a->adView(), bannerOfB) << "B's setup hands its banner view to the shared placement";
  EXPECT_EQ(bannerOfB->superview(), b);

  a->loadAd();
  // A's own load takes that view out of B along with B's constraints, adds it with two new
  // constraints, and sets A's path as its ad unit id.
  EXPECT_EQ(bannerOfB->superview(), a) << "A's load moves the banner view out of B";
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_TRUE(b->constraints().empty());
  EXPECT_EQ(a->constraints().size(), 2u);
  EXPECT_EQ(bannerOfB->adUnitID(), "/6499/ios/a");

  ASSERT_TRUE(runUntilBannerLoads(2));
  for (const auto& load : backend->bannerLoads()) EXPECT_EQ(load.bannerView.lock(), bannerOfB);
  // A's original banner view is never loaded.
  EXPECT_EQ(bannerOfA->lastRequest(), nullptr);
}

TEST_F(VorlaneBannerAdTest, SharedIsNoneOnceItsPlacementIsGoneUntilTheNextCreation) {
  auto first = VorlaneBannerAd::create("/6499/ios/a");
  auto second = VorlaneBannerAd::create("/6499/ios/b");
  EXPECT_EQ(VorlaneBannerAd::shared(), first);
  first.reset();
  // shared() holds its placement weakly. Once the placement is gone it is empty, and placements
  // already alive are not promoted.
  EXPECT_EQ(VorlaneBannerAd::shared(), nullptr) << "the one made meanwhile does not take over";

  auto stored = VorlaneBannerAd::create(platform::Coder().encode(platform::Coder::kFrameKey, CGRect{}));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(VorlaneBannerAd::shared(), nullptr) << "a placement from a stored layout never registers";

  auto third = VorlaneBannerAd::create(std::nullopt);
  // The next creation by path registers, even with no path, because shared() is empty.
  EXPECT_EQ(VorlaneBannerAd::shared(), third);

  EXPECT_EQ(VorlaneBannerAd::create(platform::Coder::unreadable()), nullptr);
  // Creation fails with an unreadable coder or one without a frame.
  EXPECT_EQ(VorlaneBannerAd::create(platform::Coder()), nullptr) << "no frame";
}

TEST_F(VorlaneBannerAdTest, APlacementLetGoDuringTheBidsStillLoadsThenGoes) {
  configure(document({slot("/6499/ios/app/top", "top", {{320, 50}}, "imp-top")}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  std::weak_ptr<VorlaneBannerAd> watch = placement;
  auto banner = placement->adView();
  placement->loadAd();
  ASSERT_TRUE(runUntilFetches(1));

  placement.reset();
  // The bid fetch still running keeps the placement alive after the test drops it.
  EXPECT_FALSE(watch.expired()) << "the loading task holds it";
  bidding->answerFetch(0, BidResultCode::success, platform::Targeting{{"hb_pb", "2.00"}});
  ASSERT_TRUE(runUntilBannerLoads(1));
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), banner);
  EXPECT_EQ(backend->bannerLoads()[0].customTargeting, (CustomTargeting{{"hb_pb", Texts{"2.00"}}}));

  services.mainLoop->drain();
  // The last reference goes once the load has run.
  EXPECT_TRUE(watch.expired()) << "nothing holds it after the load";
}

TEST_F(VorlaneBannerAdTest, ABannerViewSetDuringTheBidsGetsTheLoadAndIsLaidOut) {
  configure(document({slot("/6499/ios/app/top", "top", {{320, 50}}, "imp-top")}));
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  placement->setFrame({{0, 0}, {400, 300}});
  const auto oldBanner = placement->adView();
  placement->loadAd();
  ASSERT_TRUE(runUntilFetches(1));
  // The fetch was started with the banner view held at loadAd time.
  EXPECT_EQ(bidding->fetchedUnit(0).bannerView().lock(), oldBanner);

  // The app puts a banner of its own in, pinned to the placement's top-left corner.
  auto newBanner = platform::BannerView::create(AdSize{{300, 250}, 0}, {50, 50});
  placement->addSubview(newBanner);
  newBanner->setTranslatesAutoresizingMaskIntoConstraints(false);
  placement->addConstraints({newBanner->topAnchor().constraintEqualTo(placement->topAnchor()),
                             newBanner->leadingAnchor().constraintEqualTo(placement->leadingAnchor())});
  placement->setAdView(newBanner);
  // The constraints pin the new banner to the top-left corner, but no layout has run yet, so it
  // keeps its creation origin of 50, 50.
  EXPECT_EQ(newBanner->frame().origin, (platform::CGPoint{50, 50}));

  bidding->answerFetch(0, BidResultCode::noBids);
  ASSERT_TRUE(runUntilBannerLoads(1));
  // The load goes to whichever banner view the placement holds when the bids answer, not the one
  // it held at loadAd.
  EXPECT_EQ(backend->bannerLoads()[0].bannerView.lock(), newBanner);
  EXPECT_EQ(oldBanner->lastRequest(), nullptr);
  EXPECT_EQ(newBanner->frame().origin, (platform::CGPoint{0, 0})) << "the load is followed by a layout pass";
}

TEST_F(VorlaneBannerAdTest, SettingNoBannerViewKeepsTheOneHeld) {
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  const auto banner = placement->adView();
  // Setting null is ignored and the current banner view is kept.
  placement->setAdView(nullptr);
  EXPECT_EQ(placement->adView(), banner);
}

}  // namespace
}  // namespace vorlane
