#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "standins/PrebidServerStandIn.h"
#include "tests/support/TestServices.h"

namespace vorlane::testing {

// What one fetch reported, and how.
struct FetchOutcome {
  std::atomic<int> calls{0};
  std::atomic<bool> beforeReturn{false};
  std::atomic<bool> offMainThread{false};
  platform::BidResultCode code = platform::BidResultCode::success;
  std::optional<platform::Targeting> targeting;
};

inline platform::BannerBidUnit bannerUnit(std::string configurationId, std::vector<platform::CGSize> sizes) {
  platform::BannerBidUnit unit(std::move(configurationId), sizes.empty() ? platform::CGSize{} : sizes.front());
  unit.addAdditionalSizes(sizes);
  return unit;
}

// A started loopback Prebid Server, a client set up for its account, and a libcurl
// HTTP client of the test's own.
class BiddingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Services::setHttpClient(std::make_shared<platform::CurlHttpClient>());
    ASSERT_TRUE(server.start());
    client->setAccountId(standins::PrebidServerStandIn::kAccountId);
    client->setAppBundle("com.example.news");
    client->setStatusCheckEnabled(false);
    ASSERT_FALSE(client->start(server.auctionUrl(), "VersionNumber(majorVersion: 11, minorVersion: 2, patchVersion: 0)",
                               [](platform::BiddingStatus, std::optional<platform::Error>) {}));
  }
  void TearDown() override {
    // The HTTP client first: its pooled connections would keep the server's workers.
    platform::Services::setHttpClient(nullptr);
    server.stop();
  }

  std::shared_ptr<FetchOutcome> startFetch(platform::BannerBidUnit unit) {
    auto outcome = std::make_shared<FetchOutcome>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    client->fetchDemand(std::move(unit), [outcome, returned, loop = services.mainLoop](
                                             platform::BidResultCode code, std::optional<platform::Targeting> t) {
      if (!returned->load()) outcome->beforeReturn = true;
      if (!loop->isCurrent()) outcome->offMainThread = true;
      outcome->code = code;
      outcome->targeting = std::move(t);
      ++outcome->calls;
    });
    returned->store(true);
    return outcome;
  }

  // Runs one fetch to its report and checks the report's promises: once, on the main
  // thread, after fetchDemand returned.
  std::shared_ptr<FetchOutcome> fetch(platform::BannerBidUnit unit) {
    auto outcome = startFetch(std::move(unit));
    EXPECT_TRUE(services.mainLoop->runUntil([&] { return outcome->calls > 0; }));
    services.mainLoop->drain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->beforeReturn);
    EXPECT_FALSE(outcome->offMainThread);
    return outcome;
  }

  std::size_t auctionsReceived() const { return server.requestsTo("/openrtb2/auction").size(); }

  TestServices services;
  standins::PrebidServerStandIn server;
  std::shared_ptr<platform::PrebidServerClient> client = std::make_shared<platform::PrebidServerClient>();
};

}  // namespace vorlane::testing
