#include "vorlane/VorlaneAdvertisingSdk.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "standins/ConfigServerStandIn.h"
#include "standins/PrebidServerStandIn.h"
#include "tests/prebid/PrebidTestSupport.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ObservedHttpClient.h"
#include "tests/support/ScriptedBiddingClient.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServices.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"

namespace vorlane {
namespace {

using platform::BiddingStatus;
using platform::Services;
using testing::CapturingLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kBundle = "com.vorlane.demo";
constexpr const char* kPublisher = "vorlane-demo";

struct Sections {
  bool enabled = true;
  std::string prebid = R"("prebid": {"enabled": true, "accountId": "acc", "prebidServerHost": "https://pbs.example/openrtb2/auction"})";
  std::string meta{};  // initialisers of their own, so designated initialisers may leave them out
  std::string inMobi{};
};

std::string document(const Sections& s) {
  std::string sdks;
  for (const std::string* section : {&s.prebid, &s.meta, &s.inMobi}) {
    if (section->empty()) continue;
    if (!sdks.empty()) sdks += ", ";
    sdks += *section;
  }
  return std::string(R"({"enabled": )") + (s.enabled ? "true" : "false") +
         R"(, "slots": [{"adUnitPath": {"path": "/1/ios/com.vorlane.demo/top", "adUnit": {"position": "top"}},
                         "sizes": [{"height": 50, "width": 320}], "sdk": {}}],
             "sdks": {)" + sdks + "}}";
}

class RecordingListener : public AdEventListener {
 public:
  void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) override {
    std::lock_guard lock(mutex_);
    events_.push_back({event, data.has_value()});
  }
  std::vector<std::pair<VorlaneAdEvent, bool>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<VorlaneAdEvent, bool>> events_;  // event, whether data came
};

// A stand-in adapter, to see that start-up replaces or keeps an earlier set.
class InertAdapter : public HeaderBiddingSdk {
 public:
  void initializeSdk(std::shared_ptr<const VorlaneConfiguration>, std::function<void(SdkInitializationResult)>) override {}
  void performBidRequest(VorlaneAdSlot, std::shared_ptr<platform::BannerView>, std::function<void(SdkResult)>) override {}
};

std::string info(const std::string& m) { return "vorlane [INFO] " + m; }
std::string warning(const std::string& m) { return "vorlane [WARNING] " + m; }
std::string error(const std::string& m) { return "vorlane [ERROR] " + m; }
const std::string kInitializing = info(std::string("Initializing Vorlane advertising SDK with publisherCode: ") +
                                       kPublisher + " and bundleName: " + kBundle);

// Start-up over scripted parts: an in-memory store, a scripted HTTP client (held until
// the test answers) and a scripted bidding client. The process-wide objects are put back
// to their first state around each test.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    Services::setKeyValueStore(store);
    Services::setHttpClient(http);
    Services::setBiddingClient(bidding);
    resetProcessWideState();
  }
  void TearDown() override {
    http->waitUntilDelivered();
    services.mainLoop->drain();
    resetProcessWideState();
    Services::setKeyValueStore(nullptr);
    Services::setHttpClient(nullptr);
    Services::setBiddingClient(nullptr);
  }
  static void resetProcessWideState() {
    auto& sdk = VorlaneAdvertisingSdk::instance();
    sdk.setSdks({});
    sdk.setLatestConfig(std::nullopt);
    sdk.setAdEventListener(nullptr);
    sdk.setConfigurationOrigin("https://config.test");
    ConfigFetcher::shared().setConfig(std::nullopt);
  }

  // Stores `body` as a copy saved just now, so the next fetch answers from it.
  void storeFreshCopy(const std::string& body) {
    auto config = VorlaneConfiguration::decode(body);
    ASSERT_TRUE(config.ok()) << config.error().description();
    store->setBytes("cached_config", config.value().encode().value());
    store->setDouble("cached_config_timestamp", services.clock->now());
  }
  // Runs a start-up whose download answers `body`; returns once start-up has handled it.
  void startWithDownload(const std::string& body) {
    const auto before = http->requestCount();
    sdk().initialize(kBundle, kPublisher);
    ASSERT_TRUE(http->waitForRequests(before + 1));
    ASSERT_TRUE(http->answer(before, testing::ScriptedHttpClient::document(body)));
    http->waitUntilDelivered();
  }
  static VorlaneAdvertisingSdk& sdk() { return VorlaneAdvertisingSdk::instance(); }
  std::vector<std::string> lines() const { return services.log->lines(); }
  // The bidding client learnt the app's bundle name and nothing else: no adapter started.
  bool startedNoBidding() const {
    for (const auto& call : bidding->calls())
      if (call != "setAppBundle") return false;
    return true;
  }
  static bool holdsOnlyPrebid(const std::unordered_set<AnyHeaderBiddingSdk>& set) {
    return set.size() == 1 && set.count(AnyHeaderBiddingSdk(PrebidSdk::shared())) == 1;
  }

  testing::TestServices services;
  std::shared_ptr<platform::InMemoryKeyValueStore> store = std::make_shared<platform::InMemoryKeyValueStore>();
  std::shared_ptr<testing::ScriptedHttpClient> http = std::make_shared<testing::ScriptedHttpClient>();
  std::shared_ptr<testing::ScriptedBiddingClient> bidding = std::make_shared<testing::ScriptedBiddingClient>();
};

TEST_F(StartUp, FreshCacheRunsTheWholeSequenceBeforeInitializeReturns) {
  storeFreshCopy(document({.meta = R"("meta": {"enabled": true})"}));
  bidding->reportDuringStart(BiddingStatus::succeeded, std::nullopt);

  sdk().initialize(kBundle, kPublisher);

  EXPECT_EQ(http->requestCount(), 0u);
  EXPECT_THAT(lines(), ElementsAre(kInitializing, info("Successfully enabled SDK meta"),
                                   info("Initialize Prebid SDK with status: succeeded"),
                                   info("Successfully enabled SDK PrebidSdk")));
  EXPECT_TRUE(holdsOnlyPrebid(sdk().sdks()));
  ASSERT_NE(sdk().latestConfig(), nullptr);
  EXPECT_EQ(sdk().latestConfig(), ConfigFetcher::shared().config()) << "one configuration, shared";
  EXPECT_EQ(sdk().getAvailableAdSlots().size(), 1u);

  // The ad-server client reports its start later, on the main thread.
  services.mainLoop->drain();
  EXPECT_EQ(lines().back(), info("Google Mobile Ads SDK initialized successfully"));
}

TEST_F(StartUp, TheBundleNameGivenIsTheAppOfEveryAuction) {
  bidding->setAppBundle("process-name");
  sdk().initialize(kBundle, kPublisher);
  EXPECT_EQ(bidding->settings().appBundle, kBundle);
  EXPECT_EQ(bidding->calls().front(), "setAppBundle");  // before any adapter starts
}

TEST_F(StartUp, SwitchedOffKeepsTheConfigurationTellsTheListenerHeldThenAndStartsNothing) {
  for (bool withListener : {false, true}) {
    SCOPED_TRACE(withListener ? "with listener" : "without listener");
    resetProcessWideState();
    services.log->clear();
    auto earlier = std::make_shared<InertAdapter>();
    sdk().setSdks({AnyHeaderBiddingSdk(earlier)});
    auto listener = std::make_shared<RecordingListener>();
    if (withListener) sdk().setAdEventListener(listener);

    storeFreshCopy(document({.enabled = false, .meta = R"("meta": {"enabled": true})"}));
    sdk().initialize(kBundle, kPublisher);

    EXPECT_THAT(lines(), ElementsAre(kInitializing, warning("Cancelling initializing Vorlane advertising SDK "
                                                            "because it was remotely disabled")));
    EXPECT_TRUE(sdk().latestConfig() != nullptr);
    EXPECT_EQ(sdk().getAvailableAdSlots().size(), 1u);
    EXPECT_EQ(sdk().sdks().count(AnyHeaderBiddingSdk(earlier)), 1u);
    EXPECT_TRUE(startedNoBidding());
    if (withListener) {
      // DISABLED_ALL comes with no map at all, not an empty one.
      EXPECT_THAT(listener->events(), ElementsAre(std::make_pair(VorlaneAdEvent::DISABLED_ALL, false)));
    }
    services.mainLoop->drain();
    EXPECT_EQ(lines().size(), 2u) << "the ad-server client was started";
  }
}

TEST_F(StartUp, ListenerSetDuringTheDownloadIsToldOneSetAfterwardsIsNot) {
  sdk().initialize(kBundle, kPublisher);
  ASSERT_TRUE(http->waitForRequests(1));
  auto during = std::make_shared<RecordingListener>();
  sdk().setAdEventListener(during);
  http->answer(0, testing::ScriptedHttpClient::document(document({.enabled = false})));
  http->waitUntilDelivered();
  EXPECT_THAT(during->events(), ElementsAre(std::make_pair(VorlaneAdEvent::DISABLED_ALL, false)));

  auto after = std::make_shared<RecordingListener>();
  sdk().setAdEventListener(after);
  EXPECT_TRUE(after->events().empty());
}

TEST_F(StartUp, SectionLinesFollowPresenceNotTheirSwitch) {
  struct Case {
    const char* name;
    Sections sections;
    std::vector<std::string> sectionLines;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"meta off", {.meta = R"("meta": {"enabled": false})"}, {info("Successfully enabled SDK meta")}},
      {"inMobi off", {.inMobi = R"("inMobi": {"enabled": false})"}, {info("Successfully enabled SDK inMobi)")}},
      {"both", {.meta = R"("meta": {"enabled": true})", .inMobi = R"("inMobi": {"enabled": true})"},
       {info("Successfully enabled SDK meta"), info("Successfully enabled SDK inMobi)")}},
      {"inMobi in other letter case", {.inMobi = R"("inmobi": {"enabled": true})"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetProcessWideState();
    services.log->clear();
    Sections sections = c.sections;
    sections.prebid.clear();
    storeFreshCopy(document(sections));
    sdk().initialize(kBundle, kPublisher);
    std::vector<std::string> expected{kInitializing};
    expected.insert(expected.end(), c.sectionLines.begin(), c.sectionLines.end());
    EXPECT_THAT(lines(), ElementsAreArray(expected));
    services.mainLoop->drain();
  }
}

TEST_F(StartUp, PrebidAbsentOrDisabledEmptiesSdksAtOnce) {
  for (const char* prebid : {"", R"("prebid": {"enabled": false, "accountId": "a", "prebidServerHost": "https://p/openrtb2/auction"})"}) {
    SCOPED_TRACE(prebid);
    resetProcessWideState();
    sdk().setSdks({AnyHeaderBiddingSdk(std::make_shared<InertAdapter>())});
    storeFreshCopy(document({.prebid = prebid}));
    sdk().initialize(kBundle, kPublisher);
    EXPECT_TRUE(sdk().sdks().empty());
    EXPECT_TRUE(startedNoBidding());
    for (const auto& line : lines()) EXPECT_EQ(line.find("Successfully enabled SDK P"), std::string::npos);
    services.mainLoop->drain();
  }
}

TEST_F(StartUp, SuccessfulAdapterIsKeptOnceItReportsOnItsOwnThread) {
  auto earlier = std::make_shared<InertAdapter>();
  sdk().setSdks({AnyHeaderBiddingSdk(earlier)});

  startWithDownload(document({}));
  // The status has not come yet: the earlier set stands.
  EXPECT_EQ(sdk().sdks().count(AnyHeaderBiddingSdk(earlier)), 1u);
  std::thread([&] { bidding->reportStatus(BiddingStatus::succeeded, std::nullopt); }).join();
  EXPECT_TRUE(holdsOnlyPrebid(sdk().sdks()));
  EXPECT_EQ(lines().back(), info("Successfully enabled SDK PrebidSdk"));

  // A second successful start-up again holds that one adapter.
  services.clock->advance(301);
  bidding->reportDuringStart(BiddingStatus::succeeded, std::nullopt);
  startWithDownload(document({}));
  EXPECT_TRUE(holdsOnlyPrebid(sdk().sdks()));
}

TEST_F(StartUp, AdapterThatNeverReportsLeavesSdksAsTheyWere) {
  auto earlier = std::make_shared<InertAdapter>();
  sdk().setSdks({AnyHeaderBiddingSdk(earlier)});
  startWithDownload(document({}));  // the scripted client holds the status forever
  ASSERT_NE(sdk().latestConfig(), nullptr);
  EXPECT_EQ(sdk().latestConfig(), ConfigFetcher::shared().config()) << "one configuration, shared";
  EXPECT_EQ(sdk().sdks().size(), 1u);
  EXPECT_EQ(sdk().sdks().count(AnyHeaderBiddingSdk(earlier)), 1u);
}

TEST_F(StartUp, FailedAdapterIsLeftOutWithoutALineOfTheFacade) {
  bidding->reportDuringStart(BiddingStatus::serverStatusWarning, std::nullopt);
  sdk().setSdks({AnyHeaderBiddingSdk(std::make_shared<InertAdapter>())});
  startWithDownload(document({}));
  EXPECT_TRUE(sdk().sdks().empty());
  EXPECT_EQ(lines().back(), info("Initialize Prebid SDK with status: serverStatusWarning"));
}

TEST_F(StartUp, FailedFetchAfterASuccessfulStartUpOnlyLogs) {
  bidding->reportDuringStart(BiddingStatus::succeeded, std::nullopt);
  startWithDownload(document({}));
  ASSERT_TRUE(holdsOnlyPrebid(sdk().sdks()));
  const auto config = sdk().latestConfig();

  struct Case {
    const char* name;
    platform::HttpResult answer;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no body", {}, error("Failed to fetch config: Error Domain=ConfigFetcher Code=1 \"Empty response\" "
                            "UserInfo={NSLocalizedDescription=Empty response}")},
      {"error page", testing::ScriptedHttpClient::document("<html>502</html>", 502), error("Failed to fetch config: Error Domain=JSONReader")},
  };
  // The fresh copy that the first start-up saved would answer at once: let it age.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.clock->advance(301);
    const auto before = http->requestCount();
    sdk().initialize(kBundle, kPublisher);
    ASSERT_TRUE(http->waitForRequests(before + 1));
    http->answer(before, c.answer);
    http->waitUntilDelivered();
    EXPECT_EQ(lines().back().rfind(c.line, 0), 0u) << lines().back();
    EXPECT_TRUE(holdsOnlyPrebid(sdk().sdks()));
    EXPECT_EQ(sdk().latestConfig(), config);
  }
}

// The fetcher takes any URL text: a code read as a dot segment must reach no client the
// app may have installed (one that resolves dot segments would leave "/publishers/").
TEST_F(StartUp, ACodeReadAsADotSegmentReachesNoClientAndFailsAsAnUnusableUrl) {
  // What a client that resolves dot segments would fetch from outside "/publishers/".
  http->answerEveryRequestWith(testing::ScriptedHttpClient::document(document({.prebid = ""})));
  for (const std::string code : {"..", ".", "%2e%2E", "a/..", "../x"}) {
    for (const bool withCopy : {false, true}) {
      SCOPED_TRACE(code + (withCopy ? " with a stale copy" : " without a copy"));
      resetProcessWideState();
      store->remove("cached_config");
      store->remove("cached_config_timestamp");
      if (withCopy) {
        storeFreshCopy(document({.prebid = "", .meta = R"("meta": {"enabled": true})"}));
        services.clock->advance(301);
      }

      testing::CompletionLog<platform::Result<std::shared_ptr<const VorlaneConfiguration>>> fetched;
      ConfigFetcher::shared().fetchConfig(kBundle, sdk().configurationUrl(code), false, fetched.recorder());
      EXPECT_EQ(fetched.count(), 1u) << "at once";
      ASSERT_TRUE(fetched.waitFor(1));
      http->waitUntilDelivered();
      const auto result = fetched.calls()[0].value;
      EXPECT_EQ(result.ok(), withCopy) << "a copy stands in as for any transport error";
      if (withCopy && result.ok()) {
        EXPECT_TRUE(result.value()->sdks().meta().has_value());
      }

      services.log->clear();
      sdk().initialize(kBundle, code);
      http->waitUntilDelivered();
      const std::string initializing = info("Initializing Vorlane advertising SDK with publisherCode: " + code +
                                            " and bundleName: " + kBundle);
      if (withCopy) {
        EXPECT_THAT(lines(), ElementsAre(initializing, info("Successfully enabled SDK meta")));
        EXPECT_NE(sdk().latestConfig(), nullptr);
      } else {
        EXPECT_THAT(lines(), ElementsAre(initializing,
                                         error("Failed to fetch config: Error Domain=NSURLErrorDomain Code=-1000 "
                                               "\"bad URL\" UserInfo={NSLocalizedDescription=bad URL, "
                                               "NSErrorFailingURLStringKey=" + sdk().configurationUrl(code) +
                                               ", NSDebugDescription=URL path has a dot segment}")));
        EXPECT_EQ(sdk().latestConfig(), nullptr);
      }
      services.mainLoop->drain();
      EXPECT_EQ(fetched.count(), 1u);
    }
  }
  EXPECT_EQ(http->requestCount(), 0u);
}

// Each captured line: free of every fragment of `secrets` and one line.
void expectNoSecretOnOneLine(const std::vector<std::string>& lines, const std::vector<std::string>& secrets) {
  for (const auto& line : lines) {
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
}

// "S3CR" + c + "3T9" for each character that ends a URL, an authority or a line, and for none.
std::vector<std::string> passwords() {
  std::vector<std::string> out{"S3CR3T9"};
  for (const char c : std::string("'\"<> \t\n\r#/?@:\\"))
    out.push_back("S3CR" + std::string(1, c) + "3T9");
  return out;
}

// An app's own client may quote the URL it was given, password and all, in its error.
void failQuotingTheUrl(testing::ScriptedHttpClient& http, std::size_t index) {
  platform::Error failure = testing::ScriptedHttpClient::transportError();
  failure.userInfo.emplace_back("NSErrorFailingURLStringKey", http.requests().at(index).url);
  http.fail(index, failure);
  http.waitUntilDelivered();
}

TEST_F(StartUp, NoLineHoldsThePasswordOrTokenOfTheConfigurationOrigin) {
  std::vector<std::string> origins;
  for (const auto& password : passwords()) {
    for (const std::string form : {"https://user:", "https:/user:", "http:user:", "https:\\\\user:", "HTTPS://user:"})
      origins.push_back(form + password + "@config.test");
  }
  for (const std::string token : {"http://S3CR/3T9", "http:S3CR/3T9", "http://S3CR/:3T9", "https://S3CR3T9",
                                  "https://S3CR 3T9"})
    origins.push_back(token + "@config.test");

  for (const auto& origin : origins) {
    SCOPED_TRACE(origin);
    sdk().setConfigurationOrigin(origin);
    services.log->clear();
    const auto before = http->requestCount();
    sdk().initialize(kBundle, kPublisher);
    if (http->requestCount() > before) failQuotingTheUrl(*http, before);  // a URL the parser takes
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].rfind(error("Failed to fetch config: Error Domain=NSURLErrorDomain Code="), 0), 0u);
    expectNoSecretOnOneLine(logged, {"S3CR", "3T9"});
  }
}

// The Prebid Server host comes from the remote document, through the real bidding client.
TEST_F(StartUp, NoLineHoldsThePasswordOfThePrebidServerHostOrBreaksOnItsControls) {
  Services::setBiddingClient(std::make_shared<platform::PrebidServerClient>());
  std::vector<std::string> hosts;
  for (const auto& password : passwords()) {
    for (const std::string form : {"https://user:", "https:/user:", "http:user:"})
      hosts.push_back(form + password + "@pbs.test/openrtb2/auction");
  }
  hosts.push_back("http://S3CR/3T9@pbs.test/openrtb2/auction");
  hosts.push_back("https://pbs.test/openrtb2/auction\r\nvorlane [ERROR] forged");

  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    resetProcessWideState();
    services.log->clear();
    storeFreshCopy(document({.prebid = R"("prebid": {"enabled": true, "accountId": "acc", "prebidServerHost": )" +
                                       nlohmann::json(host).dump() + "}"}));
    const auto before = http->requestCount();
    sdk().initialize(kBundle, kPublisher);
    if (http->requestCount() > before) failQuotingTheUrl(*http, before);  // the status check
    services.mainLoop->drain();
    const auto logged = lines();
    ASSERT_GE(logged.size(), 2u);
    expectNoSecretOnOneLine(logged, {"S3CR", "3T9"});
  }
}

TEST_F(StartUp, ControlCharactersOfTheCodeAndBundleNameAreWrittenEscaped) {
  storeFreshCopy(document({.prebid = ""}));
  sdk().initialize("com.app\r\nvorlane [ERROR] forged", std::string("pub\tx\x1b\0", 7));
  EXPECT_EQ(lines().at(0), info("Initializing Vorlane advertising SDK with publisherCode: pub\\tx\\u{1B}\\0 "
                                "and bundleName: com.app\\r\\nvorlane [ERROR] forged"));
  services.mainLoop->drain();
}

TEST(ConfigurationUrl, PublisherCodeIsOnePercentEncodedSegmentUnderPublishers) {
  auto& sdk = VorlaneAdvertisingSdk::instance();
  const auto origin = sdk.configurationOrigin();
  sdk.setConfigurationOrigin("https://config.test/");
  struct Case {
    std::string code;
    std::string segment;
  };
  const std::vector<Case> cases = {
      {"vorlane-demo_1.x~", "vorlane-demo_1.x~"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"...", "..."},
      {"a b", "a%20b"},
      {"é", "%C3%A9"},
      {"%2E%2E%2E", "%252E%252E%252E"},  // not a dot segment however often decoded
      {"", ""},
      // Read by a server as a dot segment, once decoded (or decoded again): written as it
      // reads them, a URL that the fetcher refuses.
      {"..", ".."},
      {".", "."},
      {"%2E", "."},
      {"%2e%2E", ".."},
      {".%2E", ".."},
      {"%252E", "."},
      {"../x", "../x"},
      {"a%2F..%5C..", "a/../.."},
      {"a?b/..", "a%3Fb/.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdk.configurationUrl(c.code),
              "https://config.test/publishers/" + c.segment + "/configs/production/app-config.json")
        << c.code;
  }
  sdk.setConfigurationOrigin(origin);
}

// The whole start-up over the real parts: a loopback configuration server, the real
// HTTP client, SQLite in a temporary folder, and the real bidding client against the
// loopback Prebid Server stand-in.
TEST(StartUpEndToEnd, InitializeEndsWithTheConfigurationAndPrebidStarted) {
  testing::TestServices services;
  testing::TemporaryFolder folder;
  standins::PrebidServerStandIn prebid;
  ASSERT_TRUE(prebid.start());
  standins::ConfigServerStandIn configServer;
  configServer.setDocument(kPublisher, document({.prebid = std::string(R"("prebid": {"enabled": true, "accountId": ")") +
                                                           standins::PrebidServerStandIn::kAccountId +
                                                           R"(", "prebidServerHost": ")" + prebid.auctionUrl() + R"("})",
                                                 .meta = R"("meta": {"enabled": true})"}));
  Services::setHttpClient(std::make_shared<platform::CurlHttpClient>());
  Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(folder.path() + "/store.sqlite3"));
  Services::setBiddingClient(std::make_shared<platform::PrebidServerClient>());
  auto& sdk = VorlaneAdvertisingSdk::instance();
  sdk.setSdks({});
  sdk.setLatestConfig(std::nullopt);
  ConfigFetcher::shared().setConfig(std::nullopt);
  sdk.setConfigurationOrigin(configServer.origin());

  sdk.initialize(kBundle, kPublisher);
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return !sdk.sdks().empty(); }, std::chrono::seconds(30)));

  ASSERT_TRUE(sdk.latestConfig() != nullptr);
  EXPECT_EQ(sdk.getAvailableAdSlots().size(), 1u);
  auto logged = services.log->lines();
  std::erase(logged, info("Google Mobile Ads SDK initialized successfully"));  // comes whenever the main thread runs
  EXPECT_THAT(logged, ElementsAre(kInitializing, info("Successfully enabled SDK meta"),
                                  info("Initialize Prebid SDK with status: succeeded"),
                                  info("Successfully enabled SDK PrebidSdk")));
  EXPECT_EQ(configServer.requestCount(), 1);
  EXPECT_EQ(prebid.requestsTo("/status").size(), 1u);

  // An auction names the app that was started, not the process.
  std::optional<SdkResult> bid;
  PrebidSdk::shared()->performBidRequest(testing::slotWith(standins::PrebidServerStandIn::kBannerImpression, {{320, 50}}),
                                         nullptr, [&](SdkResult result) { bid = std::move(result); });
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return bid.has_value(); }, std::chrono::seconds(30)));
  const auto auctions = prebid.requestsTo("/openrtb2/auction");
  ASSERT_EQ(auctions.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(auctions[0].body).at("app").at("bundle"), kBundle);

  sdk.setSdks({});
  sdk.setLatestConfig(std::nullopt);
  sdk.setConfigurationOrigin(std::string("https://") + VorlaneAdvertisingSdk::kDefaultConfigurationHost);
  ConfigFetcher::shared().setConfig(std::nullopt);
  Services::setHttpClient(nullptr);
  Services::setKeyValueStore(nullptr);
  Services::setBiddingClient(nullptr);
}

// Start-up over the real HTTP client, with an empty store and a scripted bidding client.
class StartUpOverRealHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    Services::setKeyValueStore(std::make_shared<platform::InMemoryKeyValueStore>());
    Services::setHttpClient(http);
    Services::setBiddingClient(std::make_shared<testing::ScriptedBiddingClient>());
    resetFacade();
  }
  void TearDown() override {
    resetFacade();
    sdk().setConfigurationOrigin(std::string("https://") + VorlaneAdvertisingSdk::kDefaultConfigurationHost);
    Services::setKeyValueStore(nullptr);
    Services::setHttpClient(nullptr);
    Services::setBiddingClient(nullptr);
  }
  static void resetFacade() {
    sdk().setSdks({});
    sdk().setLatestConfig(std::nullopt);
    ConfigFetcher::shared().setConfig(std::nullopt);
  }
  static VorlaneAdvertisingSdk& sdk() { return VorlaneAdvertisingSdk::instance(); }

  testing::TestServices services;
  std::shared_ptr<testing::ObservedHttpClient> http =
      std::make_shared<testing::ObservedHttpClient>(std::make_shared<platform::CurlHttpClient>());
};

TEST_F(StartUpOverRealHttp, ACodeReadAsADotSegmentFailsAsTheDefaultClientFailsItWithoutARequest) {
  standins::ConfigServerStandIn configServer;
  sdk().setConfigurationOrigin(configServer.origin());
  const std::string line = error("Failed to fetch config: Error Domain=NSURLErrorDomain Code=-1000 ");
  std::size_t asked = 0;
  for (const std::string code : {"..", ".", "%2E", "%2e%2E", ".%2E", "%252E%252E", "a/..", "..\\x"}) {
    SCOPED_TRACE(code);
    configServer.setDocument(code, document({}));
    const std::string url = sdk().configurationUrl(code);

    testing::CompletionLog<platform::HttpResult> direct;
    http->get(url, direct.recorder());
    ASSERT_TRUE(direct.waitFor(1));
    ++asked;
    testing::CompletionLog<platform::Result<std::shared_ptr<const VorlaneConfiguration>>> fetched;
    ConfigFetcher::shared().fetchConfig(kBundle, url, false, fetched.recorder());
    ASSERT_EQ(fetched.count(), 1u);
    const auto result = fetched.calls()[0].value;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), direct.calls()[0].value.error);
    EXPECT_EQ(result.error().code, -1000);

    services.log->clear();
    sdk().initialize(kBundle, code);
    const auto lines = services.log->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind(line, 0), 0u) << lines[1];
  }
  EXPECT_EQ(http->completions().size(), asked) << "only the test's own requests reached the client";
  EXPECT_EQ(configServer.requestCount(), 0);
  EXPECT_EQ(sdk().latestConfig(), nullptr);
}

TEST_F(StartUpOverRealHttp, TheFailureLineHidesThePasswordOfTheConfigurationOrigin) {
  testing::RefusingPort refusing;
  sdk().setConfigurationOrigin("http://vorlane:s3cret@127.0.0.1:" + std::to_string(refusing.port()));
  sdk().initialize(kBundle, kPublisher);
  ASSERT_TRUE(http->waitForCompletions(1));
  const auto lines = services.log->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind(error("Failed to fetch config: Error Domain=NSURLErrorDomain Code=-1004 "), 0), 0u);
  EXPECT_NE(lines[1].find("NSErrorFailingURLStringKey=http://***@127.0.0.1:"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("s3cret"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace vorlane
