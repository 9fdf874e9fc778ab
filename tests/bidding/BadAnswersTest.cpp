#include <gtest/gtest.h>

#include <thread>

#include "tests/bidding/BiddingTestSupport.h"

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

// An HTTP layer that answers only when the test says so, from a thread of its own.
class HeldHttpClient : public platform::HttpClient {
 public:
  void get(const std::string&, platform::HttpCompletion completion) override { post("", {}, "", {}, std::move(completion)); }
  void post(const std::string&, platform::HttpHeaders, std::string, std::chrono::milliseconds,
            platform::HttpCompletion completion) override {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(completion));
  }
  std::size_t heldCount() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  void answerAll(platform::HttpResult result) {
    std::vector<platform::HttpCompletion> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    std::thread([&] {
      for (auto& completion : held) completion(result);
    }).join();
  }

 private:
  std::mutex mutex_;
  std::vector<platform::HttpCompletion> held_;
};

TEST_F(BadAnswersTest, GuardAnswersWhenTheHttpLayerIsLateAndDropsTheLateAnswer) {
  auto http = std::make_shared<HeldHttpClient>();
  platform::Services::setHttpClient(http);
  client->setTimeout(std::chrono::milliseconds(50));

  auto outcome = fetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);
  ASSERT_EQ(http->heldCount(), 1u);

  platform::HttpResult late;
  late.response = platform::HttpResponse{200, {}, ""};
  late.body = R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1.00","hb_bidder":"x"}}}}]}]})";
  http->answerAll(late);
  services.mainLoop->drain();
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);
}

TEST_F(BadAnswersTest, TransportTimeOutIsATimeOutEvenBeforeTheGuard) {
  auto http = std::make_shared<HeldHttpClient>();
  platform::Services::setHttpClient(http);
  client->setTimeout(std::chrono::seconds(60));

  auto outcome = startFetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  platform::HttpResult timedOut;
  timedOut.error = platform::Error{platform::kHttpErrorDomain, -1001, "The request timed out.", {}};
  http->answerAll(timedOut);
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return outcome->calls > 0; }));
  EXPECT_EQ(outcome->code, BidResultCode::timedOut);

  outcome = startFetch(bannerUnit(PrebidServerStandIn::kBannerImpression, {{320, 50}}));
  platform::HttpResult lost;
  lost.error = platform::Error{platform::kHttpErrorDomain, -1005, "The network connection was lost.", {}};
  http->answerAll(lost);
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return outcome->calls > 0; }));
  EXPECT_EQ(outcome->code, BidResultCode::networkError);
}

}  // namespace
}  // namespace vorlane::testing
