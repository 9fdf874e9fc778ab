// Start-up from a fresh stored configuration: initialize() until `sdks` is set, with a
// bidding client that reports its status at once, for small and large documents.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/Services.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/FakeClock.h"
#include "vorlane/VorlaneAdvertisingSdk.h"
#include "vorlane/config/ConfigFetcher.h"

namespace {

using namespace vorlane;

class SilentLog : public platform::SystemLog {
 public:
  // Drops every log line, so writing logs adds nothing to the timing.
  void write(platform::LogLevel, std::string_view) override {}
};

// Starts with success during the call, as a client without a status check does.
class ReadyBiddingClient : public platform::BiddingClient {
 public:
  void setAccountId(std::string) override {}
  void addCustomHeader(std::string, std::string) override {}
  void setTimeout(std::chrono::milliseconds) override {}
  void setStatusCheckEnabled(bool) override {}
  void setStatusEndpoint(std::optional<std::string>) override {}
  void setAppBundle(std::string) override {}
  platform::BiddingSettings settings() const override { return {}; }
  std::optional<platform::Error> start(const std::string&, const std::string&,
                                       platform::BiddingStatusCallback callback) override {
    // Reports success inside start, before it returns, so start-up never waits on a status check.
    callback(platform::BiddingStatus::succeeded, std::nullopt);
    return std::nullopt;
  }
  void fetchDemand(platform::BannerBidUnit, platform::BidResultCallback) override {}
};

// state.range(0) is the slot count, 20 or 2000 from the registration below.
void BM_InitializeFromFreshCopy(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < state.range(0); ++i) paths.push_back("/1234/ios/app/section" + std::to_string(i) + "/banner");
  auto config = fetcher_test::configuration(paths);
  auto json = config.toJson();
  // An enabled prebid section gives start-up an adapter to start. A non-empty sdks() after
  // initialize is the sign that start-up finished.
  json["sdks"]["prebid"] = {{"enabled", true}, {"accountId", "acc"}, {"prebidServerHost", "https://p.example/openrtb2/auction"}};
  const auto bytes = platform::json::write(json).value();

  auto store = std::make_shared<platform::InMemoryKeyValueStore>();
  auto clock = std::make_shared<testing::FakeClock>();
  auto loop = std::make_shared<platform::RunLoop>();
  store->setBytes("cached_config", bytes);
  // The copy is stamped ten seconds before the fake clock's now, so it is recent.
  store->setDouble("cached_config_timestamp", clock->now() - 10);
  platform::Services::setKeyValueStore(store);
  platform::Services::setWallClock(clock);
  platform::Services::setMainThread(loop);
  platform::Services::setSystemLog(std::make_shared<SilentLog>());
  platform::Services::setBiddingClient(std::make_shared<ReadyBiddingClient>());
  auto& sdk = VorlaneAdvertisingSdk::instance();
  for (auto _ : state) {
    // Clearing sdks first makes the check below see only this iteration's start-up.
    sdk.setSdks({});
    sdk.initialize("app", "publisher");
    if (sdk.sdks().empty()) state.SkipWithError("start-up did not finish");
    loop->drain();  // the ad-server client's start report
  }
  // Throughput is counted in bytes of the stored document per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  // Resets the singleton and services so a later benchmark in the process starts from nothing.
  sdk.setSdks({});
  sdk.setLatestConfig(std::nullopt);
  ConfigFetcher::shared().setConfig(std::nullopt);
  platform::Services::setKeyValueStore(nullptr);
  platform::Services::setWallClock(nullptr);
  platform::Services::setMainThread(nullptr);
  platform::Services::setSystemLog(nullptr);
  platform::Services::setBiddingClient(nullptr);
}
BENCHMARK(BM_InitializeFromFreshCopy)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
