// From a banner load to the request handed to the ad-server client, on a main loop run by
// this thread, with the bids on the real background pool. Each case beside its reference,
// samples taken in turn, medians compared:
//   the bid step with 8 adapters that each answer after L = 20 ms from a timer thread
//     vs  L itself, and a bare timer: the same timer thread answering after L, posted to
//         the main loop (what the step cannot beat);
//   the bid step with one adapter that answers at once
//     vs  a bare hop to the background pool and back to the main loop;
//   VorlaneBannerAd::loadAd() with a slot the Prebid adapter answers at once (lookup,
//     banner setup, enrichment, load), and with a bidding client that answers after L.
// Argument: rounds for the L cases (default 100; ten times as many for the others).
#include <atomic>
#include <cstdlib>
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

#include "BenchDoubles.h"
#include "Samples.h"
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

constexpr auto kLatency = std::chrono::milliseconds(20);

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
class LatencyBiddingClient : public bench::SettingsIgnoringBiddingClient {
 public:
  explicit LatencyBiddingClient(TimerThread& timer) : timer_(timer) {}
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

// Answers during the call, as the Prebid adapter does for a slot without bid parameters.
class InstantAdapter : public HeaderBiddingSdk {
 public:
  void initializeSdk(std::shared_ptr<const VorlaneConfiguration>, std::function<void(SdkInitializationResult)> completion) override {
    completion(SdkInitializationResult::successful);
  }
  void performBidRequest(VorlaneAdSlot, std::shared_ptr<platform::BannerView>,
                         std::function<void(SdkResult)> completion) override {
    completion(SdkResult(SdkResult::CustomKeyValues{{"hb_pb", {"1.00"}}}));
  }
};

struct Rig {
  explicit Rig(bool withBiddingParameters) {
    platform::Services::setMainThread(loop);
    platform::Services::setSystemLog(std::make_shared<bench::SilentLog>());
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

// One enrichment step with these adapters, run until its load.
class Step {
 public:
  Step(Rig& rig, std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters)
      : rig_(rig), adapters_(std::move(adapters)), slot_(ConfigFetcher::shared().config()->slots().front()) {}

  void operator()() {
    EnrichmentPlan<platform::AdRequest> plan;
    plan.stepExecutor = [loop = rig_.loop](platform::Task task) { loop->post(std::move(task)); };
    plan.bannerForBids = [banner = banner_] { return banner; };
    plan.load = [banner = banner_](std::shared_ptr<platform::AdRequest> request) { banner->load(std::move(request)); };
    plan.adapters = adapters_;
    const long loads = rig_.backend->bannerLoads.load() + 1;
    enrichAdRequest(slot_, std::move(plan));
    rig_.waitForLoads(loads);
  }

 private:
  Rig& rig_;
  std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters_;
  VorlaneAdSlot slot_;
  std::shared_ptr<platform::BannerView> banner_ = platform::BannerView::create();
};

// Hands a task to `via`, which posts one back to the loop; runs the loop until that has run.
template <class Post>
void roundTrip(platform::RunLoop& loop, Post via) {
  bool done = false;
  via([&loop, &done] { loop.post([&done] { done = true; }); });
  loop.runUntil([&] { return done; }, std::chrono::seconds(30));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  bench::Samples latency("L (20 ms)");
  latency.add(kLatency);

  {
    Rig rig(true);
    std::vector<std::shared_ptr<HeaderBiddingSdk>> adapters;
    for (int i = 0; i < 8; ++i) adapters.push_back(std::make_shared<LatencyAdapter>(rig.timer, "k" + std::to_string(i)));
    Step eight(rig, adapters);
    bench::Samples step("bid step, 8 adapters of L");
    bench::Samples timer("bare timer of L to the main loop");
    bench::alternate(rounds, 3, step, eight, timer, [&] {
      roundTrip(*rig.loop, [&](platform::Task task) { rig.timer.after(kLatency, std::move(task)); });
    });

    Step instant(rig, {std::make_shared<InstantAdapter>()});
    bench::Samples instantStep("bid step, 1 adapter answering at once");
    bench::Samples hop("bare hop main -> pool -> main");
    auto pool = platform::Services::backgroundPool();
    bench::alternate(rounds * 10, 20, instantStep, instant, hop, [&] {
      roundTrip(*rig.loop, [&](platform::Task task) { pool->post(std::move(task)); });
    });

    bench::Samples bidAfterL("loadAd, bidding client answering after L");
    auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
    long loads = rig.backend->bannerLoads.load();
    for (int i = 0; i < rounds; ++i) bidAfterL.time([&] {
      placement->loadAd();
      rig.waitForLoads(++loads);
    });

    for (const auto* s : {&step, &timer, &instantStep, &hop, &bidAfterL}) s->print();
    bench::printRatio(step, latency, 1.02);
    bench::printRatio(step, timer);
    bench::printRatio(bidAfterL, latency);
    std::printf("bid step, 1 adapter answering at once: median %.1f us   (target <= 50 us: %s)\n",
                instantStep.median(), instantStep.median() <= 50 ? "met" : "MISSED");
    bench::printRatio(instantStep, hop);
  }
  {
    Rig rig(false);
    bench::Samples loadAd("loadAd, Prebid adapter answering at once");
    auto placement = VorlaneBannerAd::create("/6499/ios/app/top");
    long loads = 0;
    for (int i = 0; i < rounds * 10; ++i) loadAd.time([&] {
      placement->loadAd();
      rig.waitForLoads(++loads);
    });
    loadAd.print();
  }
  return 0;
}
