#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <strings.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/bidding/BiddingTestSupport.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LastRelease.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ObservedHttpClient.h"
#include "tests/support/StallingServer.h"
#include "vorlane/config/VorlaneConfiguration.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"

namespace vorlane::testing {
namespace {

using platform::BidResultCode;
using platform::BiddingStatus;
using platform::CGSize;
using platform::PrebidServerClient;
using standins::PrebidServerStandIn;

// Matches names case-insensitively and keeps every value in order, so a test can tell a missing
// header from a repeated one.
std::vector<std::string> headerValues(const PrebidServerStandIn::Request& request, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : request.headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
  return values;
}

using ClientTest = BiddingTest;

TEST_F(ClientTest, PostsOneOpenRtbRequestForTheUnit) {
  // The 3000 ms time-out is the upper bound the tmax check below relies on.
  client->setTimeout(std::chrono::milliseconds(3000));
  // The repeated 320x50 must be sent once, and 300.4 x 249.6 must go out as 300 x 250.
  auto unit = bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}, {320, 50}, {300.4, 249.6}});
  EXPECT_EQ(fetch(unit)->code, BidResultCode::success);

  const auto auctions = server.requestsTo("/openrtb2/auction");
  ASSERT_EQ(auctions.size(), 1u);
  EXPECT_EQ(auctions[0].method, "POST");
  EXPECT_EQ(headerValues(auctions[0], "Content-Type"), std::vector<std::string>{"application/json"});

  // nlohmann::json::parse throws on a body that is not JSON, which fails the test.
  const auto body = nlohmann::json::parse(auctions[0].body);
  EXPECT_FALSE(body.at("id").get<std::string>().empty());
  ASSERT_EQ(body.at("imp").size(), 1u);
  const auto& imp = body["imp"][0];
  EXPECT_FALSE(imp.at("id").get<std::string>().empty());
  // The primary size again among the further sizes is sent once; points are rounded.
  EXPECT_EQ(imp.at("banner").at("format"), nlohmann::json::parse(R"([{"w":320,"h":50},{"w":300,"h":250}])"));
  EXPECT_EQ(imp.at("secure"), 1);
  EXPECT_EQ(imp.at("ext").at("prebid").at("storedrequest").at("id"), PrebidServerStandIn::kBannerImpression);
  EXPECT_EQ(body.at("app").at("bundle"), "com.example.news");
  EXPECT_EQ(body.at("app").at("publisher").at("id"), PrebidServerStandIn::kAccountId);
  const auto& prebid = body.at("ext").at("prebid");
  EXPECT_EQ(prebid.at("storedrequest").at("id"), PrebidServerStandIn::kAccountId);
  EXPECT_EQ(prebid.at("targeting"), nlohmann::json::object());
  EXPECT_EQ(prebid.at("cache"), nlohmann::json::parse(R"({"bids":{}})"));
  // Only the bounds are checked: tmax must be above zero and below the 3000 ms time-out.
  const auto tmax = body.at("tmax").get<long>();
  EXPECT_GT(tmax, 0);
  EXPECT_LT(tmax, 3000);
}

// Each string is set as the account, the bundle and the configuration id, so all four JSON fields
// carry it. Quotes, backslashes and control bytes must round-trip, and valid UTF-8 passes through.
// Each byte of an invalid sequence becomes U+FFFD: for example, the truncated E2 82 turns into two
// replacement characters.
TEST_F(ClientTest, IdsGoOutAsJsonStringsWithBytesThatAreNotUtf8Replaced) {
  struct Case {
    std::string sent;
    std::string read;  // what the server decodes
  };
  const std::vector<Case> cases = {
      {"quote\" back\\ slash /", "quote\" back\\ slash /"},
      {"tab\t nl\n cr\r bs\b ff\f \x01 \x1F \x7F", "tab\t nl\n cr\r bs\b ff\f \x01 \x1F \x7F"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"bad \xFF \xE2\x82 \xC0\xAF end", "bad \uFFFD \uFFFD\uFFFD \uFFFD\uFFFD end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    // Cleared per case so that the single auction found belongs to this case.
    server.clearRequests();
    client->setAccountId(c.sent);
    client->setAppBundle(c.sent);
    fetch(bannerUnit(c.sent, {{320, 50}}));
    const auto auctions = server.requestsTo("/openrtb2/auction");
    ASSERT_EQ(auctions.size(), 1u);
    const auto body = nlohmann::json::parse(auctions[0].body);
    EXPECT_EQ(body["imp"][0]["ext"]["prebid"]["storedrequest"]["id"], c.read);
    EXPECT_EQ(body["ext"]["prebid"]["storedrequest"]["id"], c.read);
    EXPECT_EQ(body["app"]["publisher"]["id"], c.read);
    EXPECT_EQ(body["app"]["bundle"], c.read);
  }
}

// PrebidSdk is initialized twice, which starts the client twice, so two status checks reach the
// server. Each status check and the auction must still carry the version header exactly once. A
// custom header added afterwards must also appear.
TEST_F(ClientTest, TwoSetUpsSendTheVersionHeaderOnceWithStatusChecksAndAuctions) {
  // The SDK's set-ups act on the registered client, and the checks below on this client's requests
  // and settings depend on that.
  platform::Services::setBiddingClient(client);
  client->setStatusCheckEnabled(true);
  const auto configuration = std::make_shared<const VorlaneConfiguration>(
      true, std::vector<VorlaneAdSlot>{},
      VorlaneSdksConfig(VorlanePrebidSdkConfig(true, PrebidServerStandIn::kAccountId, server.auctionUrl()), std::nullopt,
                        std::nullopt));
  std::atomic<int> reports{0};
  // The wait further down needs both reports, so both set-ups must report.
  for (int i = 0; i < 2; ++i) PrebidSdk::shared()->initializeSdk(configuration, [&](SdkInitializationResult) { ++reports; });
  // Added after both set-ups, yet it must appear on the auction alongside the version header.
  client->addCustomHeader("X-Other", "1");
  fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  EXPECT_TRUE(services.mainLoop->runUntil([&] { return reports == 2; }));
  platform::Services::setBiddingClient(nullptr);

  const auto checks = server.requestsTo("/status");
  ASSERT_EQ(checks.size(), 2u);
  for (const auto& check : checks) {
    EXPECT_EQ(check.method, "GET");
    EXPECT_EQ(headerValues(check, "vorlaneiOSSDKVersion"), std::vector<std::string>{"TODO"});
  }
  const auto auctions = server.requestsTo("/openrtb2/auction");
  ASSERT_EQ(auctions.size(), 1u);
  EXPECT_EQ(headerValues(auctions[0], "vorlaneiOSSDKVersion"), std::vector<std::string>{"TODO"});
  EXPECT_EQ(headerValues(auctions[0], "X-Other"), std::vector<std::string>{"1"});
  // The SDK's set-up leaves this client with a 3000 ms time-out.
  EXPECT_EQ(client->settings().timeout, std::chrono::milliseconds(3000));
}

TEST_F(ClientTest, ReportsTheWinnersTargetingMergedWithTheOthers) {
  auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  ASSERT_EQ(outcome->code, BidResultCode::success);
  const platform::Targeting expected = {
      {"hb_bidder", "rubicon"},          {"hb_pb", "1.20"},           {"hb_size", "320x50"},
      {"hb_env", "mobile-app"},          {"hb_bidder_appnexus", "appnexus"}, {"hb_pb_appnexus", "0.50"},
      {"hb_size_appnexus", "320x50"},    {"hb_env_appnexus", "mobile-app"},  {"hb_bidder_rubicon", "rubicon"},
      {"hb_pb_rubicon", "1.20"},         {"hb_size_rubicon", "320x50"},      {"hb_env_rubicon", "mobile-app"},
  };
  EXPECT_EQ(outcome->targeting, expected);
}

// One row of the outcome table. arrange changes the server or client before the fetch. sent says
// whether a request must reach the server, which tells a local refusal from one made by the
// server.
struct CodeCase {
  const char* name;
  std::function<void(PrebidServerStandIn&, PrebidServerClient&)> arrange;
  platform::BannerBidUnit unit;
  BidResultCode code;
  bool sent;  // whether the request reached the server
};

TEST_F(ClientTest, EachOutcomeHasItsCode) {
  const auto nothing = [](PrebidServerStandIn&, PrebidServerClient&) {};
  // A zero size and an unknown id are sent and refused by the server. A negative or NaN size and a
  // blank id are refused before any request. A 204 and an answer without a usable winner both
  // count as noBids.
  const std::vector<CodeCase> cases = {
      {"no bids", nothing, bannerUnit(PrebidServerStandIn::kNoBidImpression, {{320, 50}}), BidResultCode::noBids, true},
      {"unknown configuration id", nothing, bannerUnit("nope", {{320, 50}}), BidResultCode::invalidConfigurationId, true},
      {"unknown account",
       [](PrebidServerStandIn&, PrebidServerClient& c) { c.setAccountId("someone-else"); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::invalidAccountId, true},
      {"zero size refused by the server", nothing, bannerUnit(PrebidServerStandIn::kBannerImpression, {{0, 50}}),
       BidResultCode::invalidSize, true},
      {"negative size", nothing, bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}, {-1, 50}}),
       BidResultCode::invalidSize, false},
      {"size that is not a number", nothing,
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{std::numeric_limits<double>::quiet_NaN(), 50}}),
       BidResultCode::invalidSize, false},
      {"blank configuration id", nothing, bannerUnit(" \t", {{320, 50}}), BidResultCode::invalidConfigurationId, false},
      {"blank account id", [](PrebidServerStandIn&, PrebidServerClient& c) { c.setAccountId(""); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::invalidAccountId, false},
      {"other refusal",
       [](PrebidServerStandIn& s, PrebidServerClient&) { s.replay(400, "Invalid request: request.tmax is invalid\n", "text/plain"); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::serverError, true},
      {"server failure",
       [](PrebidServerStandIn& s, PrebidServerClient&) { s.replay(500, "Critical error while running the auction", "text/plain"); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::serverError, true},
      {"not JSON", [](PrebidServerStandIn& s, PrebidServerClient&) { s.replay(200, "OK", "text/plain"); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::invalidResponse, true},
      {"JSON that is not an object", [](PrebidServerStandIn& s, PrebidServerClient&) { s.replay(200, "[1,2]"); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::invalidResponse, true},
      {"204", [](PrebidServerStandIn& s, PrebidServerClient&) { s.replay(204, ""); },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::noBids, true},
      {"bids without a winner",
       [](PrebidServerStandIn& s, PrebidServerClient&) {
         // hb_bidder is a number, not a string, so no bid qualifies as the winner and the answer
         // is noBids rather than invalidResponse.
         s.replay(200, R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1.00","hb_bidder":7}}}}]}]})");
       },
       bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}), BidResultCode::noBids, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset in each turn, because an earlier case's arrange may have changed the account
    // or left the server replaying a fixed answer.
    client->setAccountId(PrebidServerStandIn::kAccountId);
    server.answerFromTable();
    c.arrange(server, *client);
    // Requests are not cleared between cases, so this case's count is taken as a difference.
    const auto before = auctionsReceived();
    auto outcome = fetch(c.unit);
    EXPECT_EQ(outcome->code, c.code) << platform::describe(outcome->code);
    // No case in the table reports targeting, not even noBids.
    EXPECT_FALSE(outcome->targeting.has_value());
    EXPECT_EQ(auctionsReceived() - before, c.sent ? 1u : 0u);
  }
}

// start is never called on the fresh client; its account is set so that only the missing start can
// explain notStarted, and no request may leave.
TEST_F(ClientTest, ANewClientIsNotStarted) {
  auto fresh = std::make_shared<PrebidServerClient>();
  fresh->setAccountId(PrebidServerStandIn::kAccountId);
  // Replaces the fixture's started client so that fetch goes through the fresh one.
  client = fresh;
  EXPECT_EQ(fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}))->code, BidResultCode::notStarted);
  EXPECT_EQ(auctionsReceived(), 0u);
}

TEST_F(ClientTest, UnreachableServerIsANetworkError) {
  PrebidServerStandIn gone;
  ASSERT_TRUE(gone.start());
  const std::string url = gone.auctionUrl();
  gone.stop();
  // start does not refuse the URL, because it is well formed and SetUp switched the status check
  // off; the failure shows up only at fetch time.
  ASSERT_FALSE(client->start(url, "v", [](BiddingStatus, std::optional<platform::Error>) {}));
  EXPECT_EQ(fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}))->code, BidResultCode::networkError);
}

// httplib would brotli-compress each answer for a client that accepts br (ours does), at
// over a millisecond an answer; Prebid Server answers as it is unless set up to gzip.
TEST_F(ClientTest, TheStandInAnswersUncompressedAsPrebidServerDoes) {
  struct Case {
    const char* accountId;
    long status;
  };
  // An accepted and a refused account, so both the 200 answer and the 400 answer are checked.
  for (const Case c : {Case{PrebidServerStandIn::kAccountId, 200}, Case{"unknown-account", 400}}) {
    SCOPED_TRACE(c.accountId);
    server.clearRequests();
    client->setAccountId(c.accountId);
    fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
    const auto auctions = server.requestsTo("/openrtb2/auction");
    ASSERT_EQ(auctions.size(), 1u);
    const auto accepted = headerValues(auctions[0], "Accept-Encoding");
    ASSERT_EQ(accepted.size(), 1u);
    // The client accepts br, which gives meaning to the missing Content-Encoding checked below.
    EXPECT_NE(accepted[0].find("br"), std::string::npos);

    // The client outlives this scope: its completion keeps the log alive.
    auto log = std::make_shared<CompletionLog<platform::HttpResult>>();
    // Posts the client's own auction body through the HTTP client directly, so the raw response
    // headers can be inspected.
    platform::Services::httpClient()->post(
        server.auctionUrl(), {{"Content-Type", "application/json"}}, auctions[0].body, std::chrono::seconds(30),
        [log, record = log->recorder()](platform::HttpResult result) { record(std::move(result)); });
    ASSERT_TRUE(log->waitFor(1));
    const auto result = log->calls().at(0).value;
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode, c.status);
    for (const auto& [name, value] : result.response->headers)
      EXPECT_NE(strcasecmp(name.c_str(), "Content-Encoding"), 0) << value;
    // A non-empty body shows that each answer actually carried content that could have been
    // compressed.
    EXPECT_FALSE(result.body.value_or("").empty());
  }
}

// The server holds the answer for 30 s, far past the 150 ms time-out, so the report must come from
// the time-out; fetch checks that it arrives once on the main thread.
TEST_F(ClientTest, SlowAuctionTimesOutOnTheMainThread) {
  server.setDelay(PrebidServerStandIn::kBannerImpression, std::chrono::seconds(30));
  client->setTimeout(std::chrono::milliseconds(150));
  auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);
  EXPECT_FALSE(outcome->targeting.has_value());
}

// Twenty-four fetches are started from as many threads, so the client's start path runs
// concurrently. Each must report once, on the main loop, with the code of its own configuration.
TEST_F(ClientTest, FetchesFromManyThreadsEachReportOnce) {
  constexpr int kFetches = 24;
  std::vector<std::shared_ptr<FetchOutcome>> outcomes(kFetches);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFetches; ++i)
    threads.emplace_back([&, i] {
      // Odd indices fetch the banner, which succeeds, and even ones fetch the no-bid impression.
      outcomes[i] = startFetch(bannerUnit(i % 2 ? PrebidServerStandIn::kBannerImpression : PrebidServerStandIn::kNoBidImpression,
                                          {{320, 50}}));
    });
  // Joined first, so every outcomes slot is filled before the main loop is polled.
  for (auto& t : threads) t.join();
  // The main loop runs until every fetch has reported, which also delivers the reports posted to
  // it.
  EXPECT_TRUE(services.mainLoop->runUntil([&] {
    for (const auto& o : outcomes)
      if (o->calls == 0) return false;
    return true;
  }));
  services.mainLoop->drain();
  for (int i = 0; i < kFetches; ++i) {
    EXPECT_EQ(outcomes[i]->calls, 1);
    EXPECT_FALSE(outcomes[i]->offMainThread);
    EXPECT_EQ(outcomes[i]->code, i % 2 ? BidResultCode::success : BidResultCode::noBids);
  }
}

// --- start and the status check ---

struct StatusReport {
  // Counts reports, so a check can require exactly one.
  std::atomic<int> calls{0};
  // True when the report came while start was still running.
  std::atomic<bool> duringStart{false};
  // The thread the report ran on; it may be the HTTP client's rather than the test's.
  std::thread::id thread;
  BiddingStatus status = BiddingStatus::failed;
  std::optional<platform::Error> error;
};

class StartTest : public BiddingTest {
 protected:
  // Starts the client with url and records its report. If refusal is given, it receives the error
  // start returned. inCall stays true until start returns, so duringStart shows whether the report
  // came synchronously.
  std::shared_ptr<StatusReport> start(const std::string& url, std::optional<platform::Error>* refusal = nullptr) {
    auto report = std::make_shared<StatusReport>();
    auto inCall = std::make_shared<std::atomic<bool>>(true);
    auto refused = client->start(url, "VersionNumber(majorVersion: 1, minorVersion: 0, patchVersion: 0)",
                                 [report, inCall, loop = services.mainLoop](BiddingStatus status,
                                                                            std::optional<platform::Error> error) {
                                   report->duringStart = inCall->load();
                                   report->thread = std::this_thread::get_id();
                                   report->status = status;
                                   report->error = std::move(error);
                                   ++report->calls;
                                   loop->post([] {});  // wakes the test's wait
                                 });
    inCall->store(false);
    if (refusal) *refusal = refused;
    return report;
  }
  // Runs the main loop until the report has come; the report's own post to the loop makes sure the
  // wait wakes up.
  bool waitFor(const std::shared_ptr<StatusReport>& report) {
    return services.mainLoop->runUntil([&] { return report->calls > 0; });
  }
};

TEST_F(StartTest, RefusesWhatIsNotAnAbsoluteHttpUrlWithAHost) {
  // Covers a relative URL, a wrong scheme, no host, a port that is not a number or is above 65535,
  // a space, a backslash, a single slash and dot segments, including percent-encoded ones.
  const std::vector<std::string> urls = {
      "",        "pbs.example.com/openrtb2/auction", "ftp://pbs.example.com/openrtb2/auction",
      "http://", "http:///openrtb2/auction",         "https://pbs.example.com:port/openrtb2/auction",
      "https://pbs example.com/openrtb2/auction",    "https://pbs.example.com:70000/x",
      "mailto:someone@example.com",
      "http://pbs.example.com\\evil/openrtb2/auction",
      "http:/pbs.example.com/openrtb2/auction",
      "https://pbs.example.com/x/../openrtb2/auction",
      "https://pbs.example.com/%2e%2E/openrtb2/auction",
  };
  // Captured so that each refused start can be shown to leave the stored URL unchanged.
  const auto before = client->settings().serverUrl;
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    std::optional<platform::Error> refusal;
    auto report = start(url, &refusal);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->domain, platform::kBiddingErrorDomain);
    // A refusal is returned from start and never reported through the callback.
    EXPECT_EQ(report->calls, 0);
    EXPECT_EQ(client->settings().serverUrl, before);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StartTest, StatusUrlKeepsEverythingButTheAuctionPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://pbs.example.com/openrtb2/auction", "https://pbs.example.com/status"},
      {"http://127.0.0.1:8000/pbs/openrtb2/auction?x=1#f", "http://127.0.0.1:8000/pbs/status"},
      {"HTTPS://user@[::1]:443/openrtb2/auction", "https://user@[::1]:443/status"},
      {"http://127.0.0.1:/pbs/openrtb2/auction", "http://127.0.0.1/pbs/status"},
      {"https://pbs.example.com/bid/", "https://pbs.example.com/bid/status"},
      {"https://pbs.example.com", "https://pbs.example.com/status"},
      {"not a url", ""},
  };
  for (const auto& [auction, status] : cases) EXPECT_EQ(PrebidServerClient::statusUrlFor(auction), status) << auction;
}

// The blocks run in order on one client and share its settings and the server's status code, so
// each block depends on what the earlier ones left.
TEST_F(StartTest, ReportsEachStatusOnce) {
  client->setStatusCheckEnabled(true);
  {
    SCOPED_TRACE("2xx");
    auto report = start(server.auctionUrl());
    ASSERT_TRUE(waitFor(report));
    EXPECT_EQ(report->status, BiddingStatus::succeeded);
    EXPECT_FALSE(report->error.has_value());
    EXPECT_FALSE(report->duringStart);
    // A 2xx status check reports on the HTTP client's thread, after start has returned.
    EXPECT_NE(report->thread, std::this_thread::get_id()) << "on the HTTP client's queue";
    const auto checks = server.requestsTo("/status");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].method, "GET");
    EXPECT_EQ(client->settings().serverUrl, server.auctionUrl());
  }
  {
    SCOPED_TRACE("other status");
    // Any status other than 2xx is a warning whose error code is that status.
    server.setStatusCode(503);
    auto report = start(server.auctionUrl());
    ASSERT_TRUE(waitFor(report));
    EXPECT_EQ(report->status, BiddingStatus::serverStatusWarning);
    ASSERT_TRUE(report->error.has_value());
    EXPECT_EQ(report->error->code, 503);
  }
  {
    SCOPED_TRACE("transport error");
    PrebidServerStandIn gone;
    ASSERT_TRUE(gone.start());
    const std::string url = gone.auctionUrl();
    gone.stop();
    auto report = start(url);
    ASSERT_TRUE(waitFor(report));
    EXPECT_EQ(report->status, BiddingStatus::serverStatusWarning);
    ASSERT_TRUE(report->error.has_value());
    EXPECT_EQ(report->error->domain, platform::kHttpErrorDomain);
  }
  {
    SCOPED_TRACE("status endpoint of its own");
    server.setStatusCode(200);
    server.clearRequests();
    // The check goes to this endpoint, so start succeeds even though the auction URL's host cannot
    // be reached.
    client->setStatusEndpoint(server.origin() + "/status");
    auto report = start("https://unreachable.invalid/openrtb2/auction");
    ASSERT_TRUE(waitFor(report));
    EXPECT_EQ(report->status, BiddingStatus::succeeded);
    EXPECT_EQ(server.requestsTo("/status").size(), 1u);
  }
  {
    SCOPED_TRACE("unusable status endpoint");
    // An endpoint that is not an absolute URL fails synchronously, inside start, with
    // invalidStatusEndpoint.
    client->setStatusEndpoint("status");
    auto report = start(server.auctionUrl());
    EXPECT_EQ(report->calls, 1);
    EXPECT_TRUE(report->duringStart);
    EXPECT_EQ(report->status, BiddingStatus::failed);
    ASSERT_TRUE(report->error.has_value());
    EXPECT_EQ(report->error->code, static_cast<long>(platform::BiddingErrorCode::invalidStatusEndpoint));
  }
  {
    SCOPED_TRACE("check switched off");
    // The unusable endpoint is still set, so a disabled check must be reported as disabled before
    // the endpoint is looked at; no request leaves.
    client->setStatusCheckEnabled(false);
    server.clearRequests();
    auto report = start(server.auctionUrl());
    EXPECT_EQ(report->calls, 1);
    EXPECT_TRUE(report->duringStart);
    EXPECT_EQ(report->status, BiddingStatus::serverStatusCheckingDisabled);
    EXPECT_TRUE(server.requests().empty());
  }
}

// Hands every request on, but for the time-out of a GET, as a client that has none would.
class WithoutGetTimeOut : public platform::HttpClient {
 public:
  explicit WithoutGetTimeOut(std::shared_ptr<platform::HttpClient> inner) : inner_(std::move(inner)) {}
  using platform::HttpClient::get;
  // Only this three-argument get is overridden, and it passes no time-out on. The
  // using-declaration keeps the base class's other get overloads visible.
  void get(const std::string& url, platform::HttpHeaders headers, platform::HttpCompletion completion) override {
    inner_->get(url, std::move(headers), std::move(completion));
  }
  void post(const std::string& url, platform::HttpHeaders headers, std::string body,
            std::chrono::milliseconds timeout, platform::HttpCompletion completion) override {
    // POST requests keep their time-out.
    inner_->post(url, std::move(headers), std::move(body), timeout, std::move(completion));
  }

 private:
  std::shared_ptr<platform::HttpClient> inner_;
};

// Lets the slow servers below go when the test ends.
struct Release {
  // The flag is set under the mutex, so a waiter checking its predicate cannot miss it, and notify
  // runs after the lock is dropped.
  void open() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
  // Whether released within `timeout`.
  bool waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // Returns false if timeout passes without release, which is how the trickle handler decides to
    // send another byte.
    return changed.wait_for(lock, timeout, [&] { return released; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
};

TEST_F(StartTest, AStatusCheckUnansweredWithinTheTimeOutReportsAWarningOnce) {
  auto silent = std::make_shared<Release>();
  auto trickle = std::make_shared<Release>();
  LoopbackHttpServer slow;
  // Accepts and never answers, until released.
  slow.routes().Get("/silent/status", [silent](const httplib::Request&, httplib::Response& res) {
    // Blocks the handler for up to 60 s, so the client sees a connection that never answers.
    silent->waitFor(std::chrono::seconds(60));
    res.set_content("ok", "text/plain");
  });
  // Sends a byte now and then, forever, until released.
  slow.routes().Get("/trickle/status", [trickle](const httplib::Request&, httplib::Response& res) {
    // Writes a space every 20 ms until released, so the connection never goes idle and only the
    // client's guard can end the check.
    res.set_chunked_content_provider("text/plain", [trickle](std::size_t, httplib::DataSink& sink) {
      if (trickle->waitFor(std::chrono::milliseconds(20))) {
        sink.done();
      } else {
        sink.write(" ", 1);
      }
      // Returning true keeps the provider running after each write or after done.
      return true;
    });
  });
  slow.start();
  // Declared after slow, so it is destroyed first and frees both handlers before the server's
  // destructor waits for them.
  struct Opener {
    std::vector<std::shared_ptr<Release>> releases;
    ~Opener() {  // before the server waits for its handlers
      for (auto& release : releases) release->open();
    }
  } opener{{silent, trickle}};

  // An app's own client that cannot end a GET early: the guard still reports in time.
  auto http = std::make_shared<ObservedHttpClient>(std::make_shared<platform::CurlHttpClient>());
  // The observer sits inside the wrapper, so it records when each GET completes even though
  // nothing can end that GET early.
  platform::Services::setHttpClient(std::make_shared<WithoutGetTimeOut>(http));
  client->setStatusCheckEnabled(true);
  // The 200 ms time-out is the guard that must report while the request still hangs.
  client->setTimeout(std::chrono::milliseconds(200));
  const std::vector<std::pair<std::string, std::shared_ptr<Release>>> cases = {{"/silent", silent},
                                                                                {"/trickle", trickle}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [path, release] = cases[i];
    SCOPED_TRACE(path);
    auto report = start(slow.url(path + "/openrtb2/auction"));
    ASSERT_TRUE(waitFor(report));
    EXPECT_EQ(report->status, BiddingStatus::serverStatusWarning);
    ASSERT_TRUE(report->error.has_value());
    EXPECT_EQ(report->error->domain, platform::kHttpErrorDomain);
    EXPECT_EQ(report->error->code, platform::kHttpTimedOutCode);

    // The answer that comes once the server lets go is dropped.
    EXPECT_EQ(http->completions().size(), i);
    // Before release, only the earlier cases' requests have completed. After release, this case's
    // late completion arrives, and the report count must stay at 1.
    release->open();
    ASSERT_TRUE(http->waitForCompletions(i + 1));
    EXPECT_EQ(report->calls, 1);
  }
}

// With the default client the check ends with its guard: the report is the guard's, once,
// and the server sees the connection closed.
TEST_F(StartTest, AStatusCheckEndsItsRequestWithItsGuard) {
  // The default libcurl client can end a GET itself, so here the guard's time-out ends the request
  // too.
  auto http = std::make_shared<ObservedHttpClient>(std::make_shared<platform::CurlHttpClient>());
  platform::Services::setHttpClient(http);
  client->setStatusCheckEnabled(true);
  client->setTimeout(std::chrono::milliseconds(200));
  const std::pair<const char*, StallingServer::Mode> cases[] = {{"silent", StallingServer::Mode::silent},
                                                                {"trickle", StallingServer::Mode::trickle}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    StallingServer stalling(cases[i].second);
    auto report = start(stalling.url("/openrtb2/auction"));
    ASSERT_TRUE(waitFor(report));
    // The stalling server must see the client close the connection, which shows that the guard
    // ended the request.
    EXPECT_TRUE(stalling.waitClosed(1));
    // The request's own completion still arrives, but the report stays single.
    ASSERT_TRUE(http->waitForCompletions(i + 1));
    EXPECT_EQ(report->calls, 1);
    EXPECT_EQ(report->status, BiddingStatus::serverStatusWarning);
    ASSERT_TRUE(report->error.has_value());
    // The whole error is compared, including the failing status URL that is kept in its user info.
    const platform::Error expected{platform::kHttpErrorDomain,
                                   platform::kHttpTimedOutCode,
                                   "The request timed out.",
                                   {{"NSErrorFailingURLStringKey", stalling.url("/status")}}};
    EXPECT_TRUE(*report->error == expected) << report->error->description();
  }
}

// Its report may drop the last reference to the client, on whichever thread it comes.
TEST_F(StartTest, TheClientMayGoInsideItsStatusReport) {
  // This server never answers, so the second case is ended by its 200 ms time-out.
  StallingServer silent(StallingServer::Mode::silent);
  struct Case {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
    BiddingStatus status;
  };
  const Case cases[] = {
      {"answered", server.auctionUrl(), std::chrono::seconds(20), BiddingStatus::succeeded},
      {"timed out", silent.url("/openrtb2/auction"), std::chrono::milliseconds(200), BiddingStatus::serverStatusWarning}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LastRelease release;
    auto reported = std::make_shared<std::atomic<int>>(0);
    // LastRelease records when and on which thread the client is destroyed.
    auto owned = release.make<PrebidServerClient>();
    owned->setStatusCheckEnabled(true);
    owned->setTimeout(c.timeout);
    auto* raw = owned.get();
    // The callback holds the only reference to the client and drops it inside the report, so the
    // client is destroyed in its own callback.
    ASSERT_FALSE(raw->start(c.url, "v",
                            [owned = std::move(owned), reported, expected = c.status](
                                BiddingStatus status, std::optional<platform::Error>) mutable {
                              // Only the expected status is counted, so a count of 1 proves the
                              // single report had the right status.
                              if (status == expected) ++*reported;
                              owned.reset();
                            }));
    // A value here means the client was destroyed within the wait, on whichever thread reported.
    ASSERT_TRUE(release.waitDestroyed().has_value());
    EXPECT_EQ(*reported, 1);
  }
}

// The bidding client takes exactly the URLs that the HTTP client will request.
TEST(OneUrlReading, TheBiddingClientAndTheHttpClientAgree) {
  // A port that refuses connections. A URL the HTTP client accepts fails only when it connects,
  // while one it rejects fails with its own URL error.
  RefusingPort refusing;
  const std::string authority = "127.0.0.1:" + std::to_string(refusing.port());
  const std::vector<std::string> urls = {
      "http://" + authority + "/openrtb2/auction",
      "HTTP://user:pw@" + authority + "/openrtb2/auction",
      "http://127.0.0.1:/openrtb2/auction",
      "http://127.0.0.1\\evil/openrtb2/auction",
      "http:///openrtb2/auction",
      "http:/" + authority + "/openrtb2/auction",
      "http://" + authority + "/x/../openrtb2/auction",
      "http://" + authority + "/%2E/openrtb2/auction",
      "http://[::1/openrtb2/auction",
      "http://" + authority + "/open rtb2",
      "ftp://" + authority + "/openrtb2/auction",
      "",
  };
  CompletionLog<platform::HttpResult> log;
  {
    // The HTTP client lives only in this block, so it is destroyed after every URL has completed
    // and before the results are compared.
    platform::CurlHttpClient::Options options;
    options.idleTimeout = std::chrono::seconds(5);
    platform::CurlHttpClient http(options);
    // Each request is tagged with its index, so results can be matched to URLs in whatever order
    // they complete.
    for (int i = 0; i < static_cast<int>(urls.size()); ++i) http.get(urls[i], log.recorder(i));
    ASSERT_TRUE(log.waitFor(urls.size()));
  }
  for (const auto& call : log.calls()) {
    const auto& error = call.value.error;
    // The test counts codes -1000 and -1002 as the HTTP client refusing the URL; any other outcome
    // means it tried the request.
    const bool refused = error && (error->code == -1000 || error->code == -1002);
    EXPECT_EQ(PrebidServerClient::isUsableServerUrl(urls[call.tag]), !refused) << urls[call.tag];
  }
}

}  // namespace
}  // namespace vorlane::testing
