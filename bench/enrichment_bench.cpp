// From a banner load to the request handed to the ad-server client, on a main loop run by
// the benchmark's thread, with the bids on the real background pool.
//
// BM_LoadAd_AdapterAnswersAtOnce: VorlaneBannerAd::loadAd() with a slot the Prebid adapter
//   answers at once (no bidding parameters): lookup, banner setup, enrichment, load.
// BM_LoadAd_BidAfterLatency: the same with a bidding client that answers each auction after
//   L (5 ms) from a timer thread, on the main thread as the real client does.
// BM_Enrichment_AdaptersOfLatency/N: the placement's enrichment with N adapters that each
//   answer after L from a timer thread. The bids go out together, so the step should take
//   close to L whatever N is: "multiple_of_L" is the time per step divided by L.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/adserver/AdServerBackend.h"
#include "platform/bidding/BiddingClient.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/RunLoop.h"
#include "vorlane/ad/RequestEnrichment.h"
#include "vorlane/ad/banner/VorlaneBannerAd.h"
#include "vorlane/config/ConfigFetcher.h"

namespace {

using namespace vorlane;
using Clock = std::chrono::steady_clock;

constexpr auto kLatency = std::chrono::milliseconds(5);

// Runs each task at its time, in time order, on one thread of its own.
class TimerThread {
 public:
  TimerThread() : thread_([this] { run(); }) {}
  ~TimerThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void after(Clock::duration delay, std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      due_.push({Clock::now() + delay, sequence_++, std::move(task)});
    }
    wake_.notify_all();
  }

 private:
  struct Entry {
    Clock::time_point at;
    unsigned long sequence;
    std::function<void()> task;
    bool operator>(const Entry& other) const {
      return at != other.at ? at > other.at : sequence > other.sequence;
    }
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (due_.empty()) {
        wake_.wait(lock);
        continue;
      }
      if (Clock::now() < due_.top().at) {
        wake_.wait_until(lock, due_.top().at);
        continue;
      }
      auto task = std::move(const_cast<Entry&>(due_.top()).task);
      due_.pop();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> due_;
  unsigned long sequence_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class SilentLog : public platform::SystemLog {
 public:
  void write(platform::LogLevel, std::string_view) override {}
};

// Counts the banner loads; answers nothing.
class CountingBackend : public platform::AdServerBackend {
 public:
  void loadBanner(const std::shared_ptr<platform::BannerView>&, const std::shared_ptr<platform::AdRequest>&) override {
    ++bannerLoads;
  }
  void loadInterstitial(const platform::InterstitialLoad&) override {}
  void presentInterstitial(const std::shared_ptr<platform::AdManagerInterstitialAd>&,
                           const std::shared_ptr<platform::ViewController>&) override {}
  std::atomic<long> bannerLoads{0};
};

// Answers every auction with one bid after the latency, on the main thread.
class LatencyBiddingClient : public platform::BiddingClient {
 public:
  explicit LatencyBiddingClient(TimerThread& timer) : timer_(timer) {}
  void setAccountId(std::string) override {}
  void addCustomHeader(std::string, std::string) override {}
  void setTimeout(std::chrono::milliseconds) override {}
  void setStatusCheckEnabled(bool) override {}
  void setStatusEndpoint(std::optional<std::string>) override {}
  void setAppBundle(std::string) override {}
  platform::BiddingSettings settings() const override { return {}; }
  std::optional<platform::Error> start(const std::string&, const std::string&,
                                       platform::BiddingStatusCallback) override {
    return std::nullopt;
  }
  void fetchDemand(platform::BannerBidUnit, platform::BidResultCallback callback) override {
    auto mainThread = platform::Services::mainThread();
    timer_.after(kLatency, [mainThread, callback = std::move(callback)] {
      mainThread->post([callback] { callback(platform::BidResultCode::success, platform::Targeting{{"hb_pb", "1.00"}}); });
    });
  }

 private:
  TimerThread& timer_;
};

// Answers after the latency, from the timer thread.
class LatencyAdapter : public HeaderBiddingSdk {
 public:
  LatencyAdapter(TimerThread& timer, std::string key) : timer_(timer), key_(std::move(key)) {}
  void initializeSdk(std::shared_ptr<const VorlaneConfiguration>, std::function<void(SdkInitializationResult)> completion) override {
    completion(SdkInitializationResult::successful);
  }
  void performBidRequest(VorlaneAdSlot, std::shared_ptr<platform::BannerView>,
                         std::function<void(SdkResult)> completion) override {
    timer_.after(kLatency, [completion = std::move(completion), key = key_] {
      completion(SdkResult(SdkResult::CustomKeyValues{{key, {"1.00"}}}));
    });
  }

 private:
  TimerThread& timer_;
  std::string key_;
};

struct Rig {
  explicit Rig(bool withBiddingParameters) {
    platform::Services::setMainThread(loop);
    platform::Services::setSystemLog(std::make_shared<SilentLog>());
    platform::Services::setAdServerBackend(backend);
    platform::Services::setBiddingClient(bidding);
    const std::string sdk = withBiddingParameters ? R"({"prebid":{"storedImpressionPath":"imp-top"}})" : "{}";
    auto configuration = VorlaneConfiguration::decode(
        R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/6499/ios/app/top","adUnit":{"position":"top"}},)"
        R"("sizes":[{"height":50,"width":320}],"sdk":)" + sdk + R"(}],"sdks":{}})");
    ConfigFetcher::shared().setConfig(configuration.value());
  }
  ~Rig() {
    loop->drain();
    ConfigFetcher::shared().setConfig(std::nullopt);
    platform::Services::setBiddingClient(nullptr);
    platform::Services::setAdServerBackend(nullptr);
    platform::Services::setSystemLog(nullptr);
    platform::Services::setMainThread(nullptr);
  }

  // Runs the main loop until the ad-server client has had `count` loads.
  void waitForLoads(long count) {
    loop->runUntil([&] { return backend->bannerLoads.load() >= count; }, std::chrono::seconds(30));
  }

  std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
  std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
  TimerThread timer;
  std::shared_ptr<LatencyBiddingClient> bidding = std::make_shared<LatencyBiddingClient>(timer);
};

void reportMultipleOfLatency(benchmark::State& state, Clock::duration total) {
  const double perStep = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.counters["multiple_of_L"] = perStep / std::chrono::duration<double>(kLatency).count();
}

void BM_LoadAd_AdapterAnswersAtOnce(benchmark::State& state) {
  Rig rig(false);
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  long loads = 0;
  for (auto _ : state) {
    placement->loadAd();
    rig.waitForLoads(++loads);
  }
}
BENCHMARK(BM_LoadAd_AdapterAnswersAtOnce)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LoadAd_BidAfterLatency(benchmark::State& state) {
  Rig rig(true);
  auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
  long loads = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    placement->loadAd();
    rig.waitForLoads(++loads);
  }
  reportMultipleOfLatency(state, Clock::now() - start);
}
BENCHMARK(BM_LoadAd_BidAfterLatency)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Enrichment_AdaptersOfLatency(benchmark::State& state) {
  Rig rig(true);
  auto banner = platform::BannerView::create();
  std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters;
  for (long i = 0; i < state.range(0); ++i)
    adapters.push_back(std::make_shared<LatencyAdapter>(rig.timer, "k" + std::to_string(i)));
  auto slot = ConfigFetcher::shared().config()->slots().front();
  long loads = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    EnrichmentPlan<platform::AdRequest> plan;
    plan.stepExecutor = [loop = rig.loop](platform::Task task) { loop->post(std::move(task)); };
    plan.bannerForBids = [banner] { return banner; };
    plan.load = [banner](std::shared_ptr<platform::AdRequest> request) { banner->load(std::move(request)); };
    plan.adapters = adapters;
    enrichAdRequest(slot, std::move(plan));
    rig.waitForLoads(++loads);
  }
  reportMultipleOfLatency(state, Clock::now() - start);
}
BENCHMARK(BM_Enrichment_AdaptersOfLatency)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
