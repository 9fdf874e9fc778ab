#pragma once

// What the launch benchmark and the launch memory tool share: a stored configuration of
// any number of slots, and the services of a launch from it (the real fetcher and
// facade, a bidding client that is ready at once, a silent log).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "BenchDoubles.h"
#include "platform/Services.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/store/KeyValueStore.h"
#include "tests/support/FakeClock.h"
#include "vorlane/VorlaneAdvertisingSdk.h"
#include "vorlane/config/ConfigFetcher.h"

namespace vorlane::bench {

inline constexpr const char* kBundle = "com.vorlane.bench";

// The stored copy as the fetcher writes it: compact, every slot with two sizes and a
// stored impression, all three SDK sections. Written as text, without building records,
// so that making it costs little memory beside the bytes themselves.
inline std::string launchDocument(int slotCount) {
  static const char* const kPositions[] = {"top", "bottom", "inline", "interstitial"};
  std::string out;
  out.reserve(static_cast<std::size_t>(slotCount) * 240 + 256);
  out += R"({"enabled":true,"slots":[)";
  for (int i = 0; i < slotCount; ++i) {
    const std::string name = "slot_" + std::to_string(i);
    if (i > 0) out += ',';
    out += R"({"adUnitPath":{"adUnit":{"position":")";
    out += kPositions[i % 4];
    out += R"("},"path":"/21775744923/ios/)";
    out += kBundle;
    out += '/' + name;
    out += R"("},"sdk":{"prebid":{"storedImpressionPath":"vorlane-bench-)";
    out += name;
    out += R"(-320x50"}},"sizes":[{"height":50,"width":320},{"height":250,"width":300}]})";
  }
  out += R"(],"sdks":{"inMobi":{"enabled":false},"meta":{"enabled":true},"prebid":{"accountId":"vorlane-bench-account",)"
         R"("enabled":true,"prebidServerHost":"https://prebid.example.com/openrtb2/auction"}}})";
  return out;
}

// Starts with success during the call, as a client without a status check does.
class ReadyBiddingClient : public SettingsIgnoringBiddingClient {
 public:
  std::optional<platform::Error> start(const std::string&, const std::string&,
                                       platform::BiddingStatusCallback callback) override {
    callback(platform::BiddingStatus::succeeded, std::nullopt);
    return std::nullopt;
  }
  void fetchDemand(platform::BannerBidUnit, platform::BidResultCallback) override {}
};

// Installs the services of a launch over `store` and puts them back when it goes.
class LaunchServices {
 public:
  explicit LaunchServices(std::shared_ptr<platform::KeyValueStore> store) : store_(std::move(store)) {
    platform::Services::setKeyValueStore(store_);
    platform::Services::setWallClock(clock_);
    platform::Services::setMainThread(loop_);
    platform::Services::setSystemLog(std::make_shared<SilentLog>());
    platform::Services::setBiddingClient(std::make_shared<ReadyBiddingClient>());
  }
  ~LaunchServices() {
    forget();
    platform::Services::setKeyValueStore(nullptr);
    platform::Services::setWallClock(nullptr);
    platform::Services::setMainThread(nullptr);
    platform::Services::setSystemLog(nullptr);
    platform::Services::setBiddingClient(nullptr);
  }
  LaunchServices(const LaunchServices&) = delete;
  LaunchServices& operator=(const LaunchServices&) = delete;

  // Stores `bytes` as a copy saved ten seconds ago: fresh, so a launch answers from it.
  void storeFreshCopy(std::string_view bytes) {
    store_->setBytes("cached_config", bytes);
    store_->setDouble("cached_config_timestamp", clock_->now() - 10);
  }

  // One launch: initialize() until `sdks` is set. False when it did not get there.
  bool launch() {
    auto& sdk = VorlaneAdvertisingSdk::instance();
    sdk.initialize(kBundle, "publisher");
    return !sdk.sdks().empty();
  }

  // What one launch left behind, so that the next one starts as the first did: the
  // configuration goes here, not inside the next launch.
  void forget() {
    auto& sdk = VorlaneAdvertisingSdk::instance();
    sdk.setSdks({});
    sdk.setLatestConfig(nullptr);
    ConfigFetcher::shared().setConfig(nullptr);
    loop_->drain();  // the ad-server client's start report
  }

 private:
  std::shared_ptr<platform::KeyValueStore> store_;
  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
  std::shared_ptr<platform::RunLoop> loop_ = std::make_shared<platform::RunLoop>();
};

}  // namespace vorlane::bench
