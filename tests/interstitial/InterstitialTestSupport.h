#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/runtime/BackgroundPool.h"
#include "tests/support/Configurations.h"
#include "tests/support/ScriptedAdServerBackend.h"
#include "tests/support/ScriptedBiddingClient.h"
#include "tests/support/TestServices.h"
#include "vorlane/ad/interstitial/VorlaneInterstitialAd.h"
#include "vorlane/config/ConfigFetcher.h"
#include "vorlane/listener/AdEventListener.h"

namespace vorlane::interstitial_test {

// A real pool that tells a task whether it runs on it, and lets the test wait until every
// task posted so far has run and let go of what it captured.
class ObservedPool : public platform::BackgroundPool {
 public:
  void post(platform::Task task) override {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    inner_.post([this, task = std::move(task)]() mutable {
      {
        std::lock_guard lock(mutex_);
        workers_.insert(std::this_thread::get_id());
      }
      onPool = true;
      task();
      task = nullptr;
      onPool = false;
      {
        std::lock_guard lock(mutex_);
        --pending_;
      }
      idle_.notify_all();
    });
  }

  bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return pending_ == 0; });
  }

  static bool isCurrent() { return onPool; }

  // Whether a task of this pool has run on that thread.
  bool ranOn(std::thread::id thread) {
    std::lock_guard lock(mutex_);
    return workers_.count(thread) > 0;
  }

 private:
  static inline thread_local bool onPool = false;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t pending_ = 0;
  std::set<std::thread::id> workers_;
  platform::ThreadPool inner_{2};  // last: its workers stop before the rest goes
};

// The scripted bidding client, waking the test's loop when a fetch comes from the pool.
class WakingBiddingClient : public testing::ScriptedBiddingClient {
 public:
  void fetchDemand(platform::BannerBidUnit unit, platform::BidResultCallback callback) override {
    ScriptedBiddingClient::fetchDemand(std::move(unit), std::move(callback));
    auto mainThread = platform::Services::mainThread();
    if (!mainThread->isCurrent()) mainThread->post([] {});
  }
};

// One event as the listener saw it, with the placement's flags at that moment.
struct SeenEvent {
  VorlaneAdEvent event;
  std::map<std::string, std::string> data;  // the texts; a key without text is missing
  bool isLoaded;
  bool isLoading;

  friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};

inline void PrintTo(const SeenEvent& seen, std::ostream* os) {
  *os << "{event " << static_cast<int>(seen.event) << ", data {";
  for (const auto& [key, value] : seen.data) *os << key << ": " << value << ", ";
  *os << "}, isLoaded " << seen.isLoaded << ", isLoading " << seen.isLoading << "}";
}

class RecordingListener : public AdEventListener {
 public:
  explicit RecordingListener(std::weak_ptr<VorlaneInterstitialAd> placement) : placement_(std::move(placement)) {}

  void onAdEvent(VorlaneAdEvent event, const std::optional<AdEventData>& data) override {
    SeenEvent seen{event, {}, false, false};
    EXPECT_TRUE(data.has_value()) << "the interstitial always sends data";
    if (data)
      for (const auto& [key, value] : *data)
        if (auto text = textValue(*data, key)) seen.data[key] = *text;
    if (auto placement = placement_.lock()) {
      seen.isLoaded = placement->isLoaded();
      seen.isLoading = placement->isLoading();
    }
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(seen));
  }

  std::vector<SeenEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::weak_ptr<VorlaneInterstitialAd> placement_;
  mutable std::mutex mutex_;
  std::vector<SeenEvent> events_;
};

// A slot of the configuration document. With bids, the Prebid adapter asks the bidding
// client (which holds the fetch until the test answers); without, it answers at once
// with no bid.
inline std::string slotJson(const std::string& path, const std::string& position, bool withBids = false) {
  return R"({"adUnitPath":{"path":")" + path + R"(","adUnit":{"position":")" + position +
         R"("}},"sizes":[{"height":480,"width":320}],"sdk":{)" +
         (withBids ? R"("prebid":{"storedImpressionPath":"imp-interstitial"})" : "") + "}}";
}

using testing::configurationOf;

inline constexpr const char* kSlotPath = "/1234/ios/app/interstitial";
inline constexpr const char* kPosition = "interstitial";

// Services for a placement under test: the test's main loop, an observed pool, the
// scripted ad server and bidding client, one slot at kPosition without bids; all put back
// afterwards.
class VorlaneInterstitialAdTest : public ::testing::Test {
 protected:
  VorlaneInterstitialAdTest() {
    platform::Services::setBackgroundPool(pool);
    platform::Services::setAdServerBackend(backend);
    platform::Services::setBiddingClient(bidding);
    ConfigFetcher::shared().setConfig(configurationOf({slotJson(kSlotPath, kPosition)}));
  }

  ~VorlaneInterstitialAdTest() override {
    EXPECT_TRUE(pool->waitIdle());
    ConfigFetcher::shared().setConfig(std::nullopt);
    platform::Services::setBiddingClient(nullptr);
    platform::Services::setAdServerBackend(nullptr);
    platform::Services::setBackgroundPool(nullptr);
  }

  // A placement at kPosition with a recording listener.
  std::shared_ptr<VorlaneInterstitialAd> makePlacement(std::string position = kPosition) {
    auto placement = VorlaneInterstitialAd::create(std::move(position));
    listener = std::make_shared<RecordingListener>(placement);
    placement->setAdEventListener(listener);
    return placement;
  }

  // Runs the main loop (where bid answers come) until the `count`-th load reaches the ad
  // server; its record.
  testing::ScriptedAdServerBackend::InterstitialLoad awaitLoad(std::size_t count = 1) {
    EXPECT_TRUE(services.mainLoop->runUntil([&] { return backend->interstitialLoadCount() >= count; },
                                            std::chrono::seconds(30)));
    auto loads = backend->interstitialLoads();
    if (loads.size() < count) throw std::runtime_error("the load never came");
    return loads[count - 1];
  }

  // Waits for the `count`-th bid fetch to reach the bidding client.
  void awaitFetch(std::size_t count = 1) {
    ASSERT_TRUE(services.mainLoop->runUntil([&] { return bidding->fetchCount() >= count; }));
  }

  // A placement whose load was filled: the ad it holds.
  std::shared_ptr<platform::AdManagerInterstitialAd> loadFilled(VorlaneInterstitialAd& placement) {
    const auto before = backend->interstitialLoadCount();
    placement.loadAd();
    auto ad = awaitLoad(before + 1).fill();
    services.mainLoop->drain();
    return ad;
  }

  std::vector<std::string> lines() const { return services.log->lines(); }

  testing::TestServices services;
  std::shared_ptr<ObservedPool> pool = std::make_shared<ObservedPool>();
  std::shared_ptr<testing::ScriptedAdServerBackend> backend = std::make_shared<testing::ScriptedAdServerBackend>();
  std::shared_ptr<WakingBiddingClient> bidding = std::make_shared<WakingBiddingClient>();
  std::shared_ptr<RecordingListener> listener;
};

}  // namespace vorlane::interstitial_test
