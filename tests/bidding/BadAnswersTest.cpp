#include <gtest/gtest.h>

#include "tests/bidding/BiddingTestSupport.h"
#include "tests/support/ScriptedHttpClient.h"

namespace vorlane::testing {
namespace {

using platform::BidResultCode;
using standins::PrebidServerStandIn;
using Fault = PrebidServerStandIn::Fault;

using BadAnswersTest = BiddingTest;

TEST_F(BadAnswersTest, EachCompletesOnceWithItsCode) {
  const std::vector<std::pair<Fault, BidResultCode>> cases = {
      {Fault::garbage, BidResultCode::invalidResponse},
      {Fault::deeplyNested, BidResultCode::invalidResponse},
      {Fault::emptyBody, BidResultCode::invalidResponse},
      {Fault::htmlErrorPage, BidResultCode::serverError},
      {Fault::truncatedBody, BidResultCode::networkError},
      {Fault::noAnswer, BidResultCode::timedOut},
      {Fault::hugeBody, BidResultCode::success},
  };
  for (const auto& [fault, code] : cases) {
    SCOPED_TRACE(static_cast<int>(fault));
    // Short only where the time-out is the expected end.
    client->setTimeout(fault == Fault::noAnswer ? std::chrono::milliseconds(150) : std::chrono::seconds(30));
    server.setFault(fault);
    auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
    EXPECT_EQ(outcome->code, code) << platform::describe(outcome->code);
    if (code == BidResultCode::success) {
      ASSERT_TRUE(outcome->targeting.has_value());
      EXPECT_EQ(outcome->targeting->at("hb_pb"), "1.20");
    }
  }
}

TEST_F(BadAnswersTest, GuardAnswersWhenTheHttpLayerIsLateAndDropsTheLateAnswer) {
  auto http = std::make_shared<ScriptedHttpClient>();  // holds every request
  platform::Services::setHttpClient(http);
  client->setTimeout(std::chrono::milliseconds(50));

  auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);
  ASSERT_EQ(http->requestCount(), 1u);

  // This answer comes only after the guard has reported timedOut, and it must neither call the
  // completion again nor change its code.
  ASSERT_TRUE(http->answer(0, ScriptedHttpClient::document(
                                  R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1.00","hb_bidder":"x"}}}}]}]})")));
  http->waitUntilDelivered();
  services.mainLoop->drain();
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);
}

TEST_F(BadAnswersTest, TransportTimeOutIsATimeOutEvenBeforeTheGuard) {
  auto http = std::make_shared<ScriptedHttpClient>();
  platform::Services::setHttpClient(http);
  client->setTimeout(std::chrono::seconds(60));

  // The 60 s guard is far off, so the code reported comes from the transport error and not from
  // the guard.
  const std::vector<std::pair<long, BidResultCode>> cases = {
      {-1001, BidResultCode::timedOut},
      {-1005, BidResultCode::networkError},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto outcome = startFetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
    // Each loop turn adds one request, so request i belongs to the fetch just started.
    ASSERT_TRUE(http->waitForRequests(i + 1));
    ASSERT_TRUE(http->fail(i, ScriptedHttpClient::transportError(cases[i].first)));
    ASSERT_TRUE(services.mainLoop->runUntil([&] { return outcome->calls > 0; }));
    EXPECT_EQ(outcome->code, cases[i].second) << cases[i].first;
  }
}

}  // namespace
}  // namespace vorlane::testing
