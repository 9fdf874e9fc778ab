/*
 * Replays recorded auction answers through PrebidServerStandIn and checks the bid result code and
 * targeting that fetch reports for each. answerCases lists every fixture with the form its file
 * takes, the code expected and, for success, the full targeting map. replayAnswer turns one case
 * into a scripted reply on the server. The single test walks the list in order, replaying each
 * case and then fetching the same 300x250 banner unit.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "tests/bidding/BiddingTestSupport.h"

// Answers recorded from the real Prebid Server (Go and Java) and from the bidding
// client tests of Prebid's own SDK, kept beside this test (fixtures/prebid-server).
namespace vorlane::testing {
namespace {

using platform::BidResultCode;
using standins::PrebidServerStandIn;

// Rooted at VORLANE_SOURCE_DIR, a macro the build must define, so fixtures are found in the source
// tree whatever the working directory of the test run is.
const std::filesystem::path kFixtures =
    std::filesystem::path(VORLANE_SOURCE_DIR) / "tests" / "bidding" / "fixtures" / "prebid-server";

// Chooses how replayAnswer turns a fixture into a reply: the first two forms serve the file as it
// is, the two harness forms parse it and pick a part out.
enum class Form {
  wholeFile,     // the file is the answer, 200
  refusalText,   // the file is a plain-text body, 400
  harnessBids,   // a test case of the Go server: the answer at "/response/bids" or "/expectedBidResponse"
  harnessError,  // a test case of the Go server: "expectedReturnCode" with "expectedErrorMessage"
};

// One fixture and what fetch must report for it; targeting stays empty for every case whose code
// is not success, and is then not compared.
struct AnswerCase {
  const char* file;
  Form form;
  BidResultCode code;
  platform::Targeting targeting;  // for success
};

// Built once, on first call, as a function-local static and returned by reference. No expected key
// is longer than 20 characters: where a bidder name would make it longer it appears cut, as
// hb_cache_host_appnex (20 characters) shows, so these maps also pin down that cut.
const std::vector<AnswerCase>& answerCases() {
  static const std::vector<AnswerCase> cases = {
      {"prebid-mobile-ios/PrebidServerOneBidFromAppNexusOneBidFromRubicon.json", Form::wholeFile, BidResultCode::success,
       {{"hb_bidder_appnexus", "appnexus"},
        {"hb_cache_id_appnexus", "f5b7ff9f-4311-459d-a5ac-5d4d3d034e47"},
        {"hb_env_appnexus", "mobile-app"},
        {"hb_pb_appnexus", "0.50"},
        {"hb_size_appnexus", "300x250"},
        {"hb_bidder", "rubicon"},
        {"hb_bidder_rubicon", "rubicon"},
        {"hb_cache_id", "bd8d6eeb-8ad1-402c-a1f8-09565bb0bda7"},
        {"hb_cache_id_rubicon", "bd8d6eeb-8ad1-402c-a1f8-09565bb0bda7"},
        {"hb_env", "mobile-app"},
        {"hb_env_rubicon", "mobile-app"},
        {"hb_pb", "1.20"},
        {"hb_pb_rubicon", "1.20"},
        {"hb_size", "300x250"},
        {"hb_size_rubicon", "300x250"}}},
      {"prebid-mobile-ios/noBidResponseAppNexus.json", Form::wholeFile, BidResultCode::noBids, {}},
      {"prebid-mobile-ios/responseInvalidAccountId.txt", Form::refusalText, BidResultCode::invalidAccountId, {}},
      {"prebid-mobile-ios/responseInvalidConfigId.txt", Form::refusalText, BidResultCode::invalidConfigurationId, {}},
      {"prebid-mobile-ios/responseinvalidSize.txt", Form::refusalText, BidResultCode::invalidSize, {}},
      {"prebid-server-go/endpoints__openrtb2__sample-requests__account-required__no-account__required-no-acct.json",
       Form::harnessError, BidResultCode::invalidAccountId, {}},
      {"prebid-server-go/"
       "endpoints__openrtb2__sample-requests__account-required__with-account__required-disabled-acct.json",
       Form::harnessError, BidResultCode::invalidAccountId, {}},
      {"prebid-server-go/"
       "endpoints__openrtb2__sample-requests__valid-whole__exemplary__targeting-optional-includeformat-only.json",
       Form::harnessBids, BidResultCode::success,
       {{"hb_bidder", "appnexus"},
        {"hb_bidder_appnexus", "appnexus"},
        {"hb_cache_host", "www.pbcserver.com"},
        {"hb_cache_host_appnex", "www.pbcserver.com"},
        {"hb_cache_path", "/pbcache/endpoint"},
        {"hb_cache_path_appnex", "/pbcache/endpoint"},
        {"hb_format", "banner"},
        {"hb_format_appnexus", "banner"},
        {"hb_pb", "1.00"},
        {"hb_pb_appnexus", "1.00"}}},
      {"prebid-server-go/exchange__exchangetest__targeting-cache-zero.json", Form::harnessBids, BidResultCode::success,
       {{"hb_bidder", "appnexus"},
        {"hb_bidder_appnexus", "appnexus"},
        {"hb_cache_host", "www.pbcserver.com"},
        {"hb_cache_host_appnex", "www.pbcserver.com"},
        {"hb_cache_id", "0"},
        {"hb_cache_id_appnexus", "0"},
        {"hb_cache_path", "/pbcache/endpoint"},
        {"hb_cache_path_appnex", "/pbcache/endpoint"},
        {"hb_uuid", "1"},
        {"hb_uuid_appnexus", "1"},
        {"hb_pb", "0.00"},
        {"hb_pb_appnexus", "0.00"},
        {"hb_size", "200x250"},
        {"hb_size_appnexus", "200x250"}}},
      // A losing seat comes first, and a later bid for another imp carries winner keys
      // of its own: the winner's values must stand over both.
      {"prebid-server-go/exchange__exchangetest__targeting-mobile.json", Form::harnessBids, BidResultCode::success,
       {{"hb_bidder_audienceNe", "audienceNetwork"},
        {"hb_cache_host_audien", "www.pbcserver.com"},
        {"hb_cache_path_audien", "/pbcache/endpoint"},
        {"hb_pb_audienceNetwor", "0.50"},
        {"hb_size_audienceNetw", "200x250"},
        {"hb_env_audienceNetwo", "mobile-app"},
        {"hb_bidder", "appnexus"},
        {"hb_cache_host", "www.pbcserver.com"},
        {"hb_cache_host_appnex", "www.pbcserver.com"},
        {"hb_cache_path", "/pbcache/endpoint"},
        {"hb_cache_path_appnex", "/pbcache/endpoint"},
        {"hb_bidder_appnexus", "appnexus"},
        {"hb_pb", "0.70"},
        {"hb_pb_appnexus", "0.70"},
        {"hb_size", "200x250"},
        {"hb_size_appnexus", "200x250"},
        {"hb_env", "mobile-app"},
        {"hb_env_appnexus", "mobile-app"}}},
      {"prebid-server-go/exchange__exchangetest__targeting-only-winners.json", Form::harnessBids, BidResultCode::success,
       {{"hb_bidder", "appnexus"},
        {"hb_cache_host", "www.pbcserver.com"},
        {"hb_cache_path", "/pbcache/endpoint"},
        {"hb_pb", "0.70"},
        {"hb_size", "200x250"}}},
      {"prebid-server-go/sample__001_banner__stored_response.json", Form::wholeFile, BidResultCode::success,
       {{"hb_bidder", "pubmatic"}, {"hb_pb", "1.00"}, {"hb_size", "300x250"}}},
      // Placeholders and string-typed "ext" values of the Java server's recordings.
      {"prebid-server-java/openrtb2__generic_core_functionality__test-auction-generic-response.json", Form::wholeFile,
       BidResultCode::success,
       {{"hb_pb", "2.90"},
        {"hb_pb_generic", "2.90"},
        {"hb_size", "300x250"},
        {"hb_cache_path_generic", "{{ cache.path }}"},
        {"hb_cache_host_generic", "{{ cache.host }}"},
        {"hb_bidder_generic", "generic"},
        {"hb_cache_path", "{{ cache.path }}"},
        {"hb_size_generic", "300x250"},
        {"hb_cache_id_generic", "f0ab9105-cb21-4e59-b433-70f5ad6671cb"},
        {"hb_bidder", "generic"},
        {"hb_cache_id", "f0ab9105-cb21-4e59-b433-70f5ad6671cb"},
        {"hb_cache_host", "{{ cache.host }}"}}},
      {"prebid-server-java/openrtb2__storedresponse__test-auction-response.json", Form::wholeFile, BidResultCode::success,
       {{"hb_size_generic", "300x250"},
        {"hb_cache_id", "474175c2-815f-4bde-90ad-935d2f6e1aa0"},
        {"hb_cache_path_generic", "{{ cache.path }}"},
        {"hb_cache_host_generic", "{{ cache.host }}"},
        {"hb_pb", "0.80"},
        {"hb_pb_generic", "0.80"},
        {"hb_cache_id_generic", "474175c2-815f-4bde-90ad-935d2f6e1aa0"},
        {"hb_cache_path", "{{ cache.path }}"},
        {"hb_size", "300x250"},
        {"hb_bidder", "generic"},
        {"hb_bidder_generic", "generic"},
        {"hb_cache_host", "{{ cache.host }}"}}},
      // One seat's stored bids, not a whole answer: no "seatbid", so no bid.
      {"prebid-server-java/sample__stored__sample-stored-auction-response.json", Form::wholeFile, BidResultCode::noBids,
       {}},
  };
  return cases;
}

// Makes the stand-in answer as the real server did in the file.
void replayAnswer(PrebidServerStandIn& server, const AnswerCase& c) {
  const auto path = (kFixtures / c.file).string();
  // The two plain forms return from inside the switch; the harness forms break out and fall
  // through to the parse below.
  switch (c.form) {
    case Form::wholeFile:
      // Served as the file's own bytes with status 200; the assertion fails if replayFile reports
      // it could not serve the file.
      ASSERT_TRUE(server.replayFile(path, 200));
      return;
    case Form::refusalText:
      // Refusal files are plain-text bodies, so they are served with status 400 and an explicit
      // text/plain content type.
      ASSERT_TRUE(server.replayFile(path, 400, "text/plain; charset=utf-8"));
      return;
    case Form::harnessBids:
    case Form::harnessError:
      break;
  }
  std::ifstream file(path);
  // Streaming path into the message makes a missing harness file name itself in the failure.
  ASSERT_TRUE(file) << path;
  // ordered_json keeps keys in file order, so the body dumped below keeps the recorded order;
  // parse and at throw on malformed JSON or a missing key, which fails the test.
  const auto harness = nlohmann::ordered_json::parse(file);
  if (c.form == Form::harnessError) {
    // Status and message both come from the harness file, so the case only fixes which result code
    // fetch must map them to.
    server.replay(harness.at("expectedReturnCode").get<int>(), harness.at("expectedErrorMessage").get<std::string>(),
                  "text/plain; charset=utf-8");
    return;
  }
  // A harness with a "response" object keeps the bids under it; any other harness keeps the answer
  // at "/expectedBidResponse".
  const auto pointer = harness.contains("response") ? "/response/bids" : "/expectedBidResponse";
  // The picked subtree is serialised again and served as the 200 body.
  server.replay(200, harness.at(nlohmann::ordered_json::json_pointer(pointer)).dump());
}

using RealAnswersTest = BiddingTest;

// One test covers all fixtures, so the scoped trace, not the test name, tells which case failed.
TEST_F(RealAnswersTest, EachRecordedAnswerGivesTheWinnersTargeting) {
  // They belong to the repository: a clone without them is broken, not excused.
  ASSERT_TRUE(std::filesystem::is_directory(kFixtures))
      << "recorded Prebid Server answers missing at " << kFixtures.string();
  for (const auto& c : answerCases()) {
    // Tags every failure in this iteration with the fixture's file name.
    SCOPED_TRACE(c.file);
    replayAnswer(server, c);
    // Each case sends the same request for kBannerImpression at 300x250, so only the recorded
    // answer decides the outcome.
    auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{300, 250}}));
    // describe renders the code that actually came back in the failure message.
    EXPECT_EQ(outcome->code, c.code) << platform::describe(outcome->code);
    // On success the whole targeting map must match key for key; any other code must leave
    // targeting unset.
    if (c.code == BidResultCode::success)
      EXPECT_EQ(outcome->targeting, c.targeting);
    else
      EXPECT_FALSE(outcome->targeting.has_value());
  }
}

}  // namespace
}  // namespace vorlane::testing
