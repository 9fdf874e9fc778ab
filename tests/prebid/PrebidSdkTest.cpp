#include <gtest/gtest.h>

#include <thread>

#include "platform/Services.h"
#include "platform/adserver/BannerView.h"
#include "platform/adserver/MobileAds.h"
#include "tests/prebid/PrebidTestSupport.h"
#include "tests/support/ScriptedBiddingClient.h"
#include "tests/support/TestServices.h"
#include "vorlane/sdk/prebid/PrebidSdk.h"

namespace vorlane {
namespace {

using platform::BiddingStatus;
using platform::BidResultCode;
using platform::LogLevel;

constexpr const char* kServer = "https://pbs.example.com/openrtb2/auction";

class PrebidSdkTest : public ::testing::Test {
 protected:
  PrebidSdkTest() { platform::Services::setBiddingClient(client); }
  ~PrebidSdkTest() override { platform::Services::setBiddingClient(nullptr); }

  static std::shared_ptr<const VorlaneConfiguration> enabledConfiguration(std::string accountId = "acc-1") {
    return testing::configurationWith(VorlanePrebidSdkConfig(true, std::move(accountId), kServer));
  }

  std::vector<std::pair<LogLevel, std::string>> logEntries() const {
    std::vector<std::pair<LogLevel, std::string>> out;
    for (const auto& e : services.log->entries()) out.emplace_back(e.level, e.line);
    return out;
  }

  testing::TestServices services;
  std::shared_ptr<testing::ScriptedBiddingClient> client = std::make_shared<testing::ScriptedBiddingClient>();
  std::shared_ptr<PrebidSdk> sdk = PrebidSdk::shared();
};

TEST_F(PrebidSdkTest, SharedIsOneInstance) {
  std::shared_ptr<PrebidSdk> fromOtherThread;
  std::thread([&] { fromOtherThread = PrebidSdk::shared(); }).join();
  EXPECT_EQ(fromOtherThread, PrebidSdk::shared());
}

TEST_F(PrebidSdkTest, DisabledAtOnceWithoutAnEnabledSectionTouchingNoSetting) {
  const std::vector<std::pair<const char*, std::shared_ptr<const VorlaneConfiguration>>> cases = {
      {"no configuration", nullptr},
      {"no prebid section", testing::configurationWith(std::nullopt)},
      {"enabled false", testing::configurationWith(VorlanePrebidSdkConfig(false, "acc-1", kServer))},
  };
  for (const auto& [name, configuration] : cases) {
    SCOPED_TRACE(name);
    std::vector<SdkInitializationResult> results;
    sdk->initializeSdk(configuration, [&](SdkInitializationResult r) { results.push_back(r); });
    EXPECT_EQ(results, std::vector<SdkInitializationResult>{SdkInitializationResult::disabled});
    EXPECT_TRUE(client->calls().empty());
    EXPECT_TRUE(services.log->entries().empty());
  }
}

TEST_F(PrebidSdkTest, SetUpWritesTheSettingsThenStarts) {
  std::vector<SdkInitializationResult> results;
  sdk->initializeSdk(enabledConfiguration(), [&](SdkInitializationResult r) { results.push_back(r); });

  EXPECT_EQ(client->calls(), (std::vector<std::string>{"setAccountId", "addCustomHeader", "setTimeout", "start"}));
  const auto settings = client->settings();
  EXPECT_EQ(settings.accountId, "acc-1");
  EXPECT_EQ(settings.customHeaders, (platform::HttpHeaders{{"vorlaneiOSSDKVersion", "TODO"}}));
  EXPECT_EQ(settings.timeout, std::chrono::milliseconds(3000));
  ASSERT_EQ(client->starts().size(), 1u);
  EXPECT_EQ(client->starts()[0].serverUrl, kServer);
  // The version record's default textual form, not a dotted number.
  const auto version = platform::MobileAds::shared().versionNumber();
  EXPECT_EQ(client->starts()[0].adServerVersion,
            "VersionNumber(majorVersion: " + std::to_string(version.majorVersion) +
                ", minorVersion: " + std::to_string(version.minorVersion) +
                ", patchVersion: " + std::to_string(version.patchVersion) + ")");
  EXPECT_TRUE(results.empty()) << "reported before the client gave a status";
}

TEST_F(PrebidSdkTest, SecondSetUpKeepsOneHeaderAndStartsAgain) {
  sdk->initializeSdk(enabledConfiguration("acc-1"), [](SdkInitializationResult) {});
  client->reportStatus(BiddingStatus::succeeded, std::nullopt);
  sdk->initializeSdk(enabledConfiguration("acc-2"), [](SdkInitializationResult) {});

  const auto settings = client->settings();
  EXPECT_EQ(settings.accountId, "acc-2");
  EXPECT_EQ(settings.customHeaders, (platform::HttpHeaders{{"vorlaneiOSSDKVersion", "TODO"}}));
  EXPECT_EQ(client->starts().size(), 2u);
}

struct StatusCase {
  const char* name;
  BiddingStatus status;
  bool withError;
  std::vector<std::pair<LogLevel, std::string>> lines;
  SdkInitializationResult result;
};

TEST_F(PrebidSdkTest, MapsEachStatusToItsLinesAndResult) {
  const std::string status = "vorlane [INFO] Initialize Prebid SDK with status: ";
  const std::vector<StatusCase> cases = {
      {"success", BiddingStatus::succeeded, false, {{LogLevel::Info, status + "succeeded"}},
       SdkInitializationResult::successful},
      {"success with an error", BiddingStatus::succeeded, true, {{LogLevel::Info, status + "succeeded"}},
       SdkInitializationResult::successful},
      {"warning with an error", BiddingStatus::serverStatusWarning, true,
       {{LogLevel::Info, status + "serverStatusWarning"},
        {LogLevel::Warning, "vorlane [WARNING] Prebid Server status checking warning"}},
       SdkInitializationResult::failed},
      {"warning without an error", BiddingStatus::serverStatusWarning, false,
       {{LogLevel::Info, status + "serverStatusWarning"}}, SdkInitializationResult::failed},
      {"failure with an error", BiddingStatus::failed, true,
       {{LogLevel::Info, status + "failed"},
        {LogLevel::Error, "vorlane [ERROR] An error occurred during Prebid SDK initialization: Server went away"}},
       SdkInitializationResult::failed},
      {"failure without an error", BiddingStatus::failed, false, {{LogLevel::Info, status + "failed"}},
       SdkInitializationResult::failed},
      {"check switched off", BiddingStatus::serverStatusCheckingDisabled, false,
       {{LogLevel::Info, status + "serverStatusCheckingDisabled"}}, SdkInitializationResult::failed},
      {"check switched off with an error", BiddingStatus::serverStatusCheckingDisabled, true,
       {{LogLevel::Info, status + "serverStatusCheckingDisabled"}}, SdkInitializationResult::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.log->clear();
    std::vector<SdkInitializationResult> results;
    sdk->initializeSdk(enabledConfiguration(), [&](SdkInitializationResult r) { results.push_back(r); });
    std::optional<platform::Error> error;
    if (c.withError) error = platform::Error{"NSURLErrorDomain", -1004, "Server went away", {}};
    client->reportStatus(c.status, error);

    EXPECT_EQ(results, std::vector<SdkInitializationResult>{c.result});
    EXPECT_EQ(logEntries(), c.lines);
  }
}

TEST_F(PrebidSdkTest, StatusGivenDuringStartIsReportedDuringTheCall) {
  client->reportDuringStart(BiddingStatus::serverStatusCheckingDisabled, std::nullopt);
  std::vector<SdkInitializationResult> results;
  sdk->initializeSdk(enabledConfiguration(), [&](SdkInitializationResult r) { results.push_back(r); });
  EXPECT_EQ(results, std::vector<SdkInitializationResult>{SdkInitializationResult::failed});
}

TEST_F(PrebidSdkTest, RefusedServerUrlReportsFailedOnce) {
  client->refuseStartWith({platform::kBiddingErrorDomain, 1, "Invalid Prebid Server URL: not a url", {}});
  std::vector<SdkInitializationResult> results;
  sdk->initializeSdk(enabledConfiguration(), [&](SdkInitializationResult r) { results.push_back(r); });

  EXPECT_EQ(results, std::vector<SdkInitializationResult>{SdkInitializationResult::failed});
  EXPECT_EQ(logEntries(), (std::vector<std::pair<LogLevel, std::string>>{
                              {LogLevel::Error,
                               "vorlane [ERROR] An error occurred during Prebid SDK initialization: Invalid "
                               "Prebid Server URL: not a url"}}));
}

TEST_F(PrebidSdkTest, ErrorLinesHideThePasswordOfAUrlTheyQuote) {
  const std::string line = "vorlane [ERROR] An error occurred during Prebid SDK initialization: ";
  // Refused at start, and refused as the status endpoint.
  client->refuseStartWith({platform::kBiddingErrorDomain, 1, "Invalid Prebid Server URL: https://u:secret@pbs:x/a", {}});
  sdk->initializeSdk(enabledConfiguration(), [](SdkInitializationResult) {});
  platform::Services::setBiddingClient(client = std::make_shared<testing::ScriptedBiddingClient>());
  client->reportDuringStart(BiddingStatus::failed,
                            platform::Error{platform::kBiddingErrorDomain, 2,
                                            "Invalid Prebid Server status endpoint: https://token@pbs/status", {}});
  sdk->initializeSdk(enabledConfiguration(), [](SdkInitializationResult) {});

  const auto lines = services.log->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], line + "Invalid Prebid Server URL: https://***@pbs:x/a");
  EXPECT_EQ(lines[2], line + "Invalid Prebid Server status endpoint: https://***@pbs/status");
}

TEST_F(PrebidSdkTest, CompletesEmptyAtOnceWithoutParametersOrSizes) {
  const std::vector<std::pair<const char*, VorlaneAdSlot>> cases = {
      {"no bidding parameters", testing::slotWith(std::nullopt, {{320, 50}})},
      {"no sizes", testing::slotWith("imp-1", {})},
  };
  for (const auto& [name, slot] : cases) {
    SCOPED_TRACE(name);
    std::vector<SdkResult> results;
    std::thread::id thread;
    sdk->performBidRequest(slot, nullptr, [&](SdkResult r) {
      results.push_back(std::move(r));
      thread = std::this_thread::get_id();
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].customKeyValues().empty());
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
  EXPECT_EQ(client->fetchCount(), 0u);
}

TEST_F(PrebidSdkTest, BidUnitHasThePrimarySizeAndEverySizeAsFurtherSizes) {
  int completions = 0;
  sdk->performBidRequest(testing::slotWith("imp-1", {{320, 50}, {300, 250}}), nullptr,
                         [&](SdkResult) { ++completions; });

  ASSERT_EQ(client->fetchCount(), 1u);
  const auto unit = client->fetchedUnit(0);
  EXPECT_EQ(unit.configurationId(), "imp-1");
  EXPECT_EQ(unit.primarySize(), (platform::CGSize{320, 50}));
  EXPECT_EQ(unit.additionalSizes(), (std::vector<platform::CGSize>{{320, 50}, {300, 250}}));
  EXPECT_TRUE(unit.bannerView().expired()) << "no banner view given, none linked";
  EXPECT_EQ(completions, 0);
}

TEST_F(PrebidSdkTest, BidUnitIsLinkedToTheBannerViewGiven) {
  auto banner = platform::BannerView::create();
  sdk->performBidRequest(testing::slotWith("imp-1", {{320, 50}}), banner, [](SdkResult) {});
  ASSERT_EQ(client->fetchCount(), 1u);
  EXPECT_EQ(client->fetchedUnit(0).bannerView().lock(), banner);
}

TEST_F(PrebidSdkTest, SuccessWrapsEachValueAndLogsTheTargeting) {
  std::vector<SdkResult> results;
  bool onMainThread = false;
  sdk->performBidRequest(testing::slotWith("imp-1", {{320, 50}}), nullptr, [&](SdkResult r) {
    onMainThread = services.mainLoop->isCurrent();
    results.push_back(std::move(r));
  });
  client->answerFetch(0, BidResultCode::success, platform::Targeting{{"b", "y"}, {"a", "x"}});
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return !results.empty(); }));
  services.mainLoop->drain();

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].customKeyValues(), (SdkResult::CustomKeyValues{{"a", {"x"}}, {"b", {"y"}}}));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(logEntries(), (std::vector<std::pair<LogLevel, std::string>>{
                              {LogLevel::Info, R"(vorlane [INFO] Recived Prebid ad with targeting: ["a": ["x"], "b": ["y"]])"}}));
}

TEST_F(PrebidSdkTest, SuccessWithoutTargetingIsEmptyAndStillLogged) {
  std::vector<SdkResult> results;
  sdk->performBidRequest(testing::slotWith("imp-1", {{320, 50}}), nullptr,
                         [&](SdkResult r) { results.push_back(std::move(r)); });
  client->answerFetch(0, BidResultCode::success, std::nullopt);
  ASSERT_TRUE(services.mainLoop->runUntil([&] { return !results.empty(); }));

  EXPECT_TRUE(results[0].customKeyValues().empty());
  EXPECT_EQ(services.log->lines(),
            std::vector<std::string>{"vorlane [INFO] Recived Prebid ad with targeting: [:]"});
}

TEST_F(PrebidSdkTest, AnyOtherCodeCompletesEmptyWithoutALine) {
  const std::vector<BidResultCode> codes = {
      BidResultCode::noBids,           BidResultCode::timedOut,     BidResultCode::invalidSize,
      BidResultCode::invalidConfigurationId, BidResultCode::invalidAccountId, BidResultCode::notStarted,
      BidResultCode::networkError,     BidResultCode::serverError,  BidResultCode::invalidResponse,
  };
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(std::string(platform::describe(codes[i])));
    std::vector<SdkResult> results;
    sdk->performBidRequest(testing::slotWith("imp-1", {{320, 50}}), nullptr,
                           [&](SdkResult r) { results.push_back(std::move(r)); });
    // Targeting that comes with a failure is not passed on.
    client->answerFetch(i, codes[i], platform::Targeting{{"hb_pb", "1.00"}});
    ASSERT_TRUE(services.mainLoop->runUntil([&] { return !results.empty(); }));
    services.mainLoop->drain();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].customKeyValues().empty());
  }
  EXPECT_TRUE(services.log->entries().empty());
}

}  // namespace
}  // namespace vorlane
