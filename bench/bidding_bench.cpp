// Auctions against the loopback Prebid Server stand-in: one at a time and 64 at once, with
// the stand-in answering at once or after a fixed delay. "added_ms" is what an auction
// (or a batch of 64) took beyond that delay; with no delay it is the whole round trip.
// BM_PlainPost is the HTTP client alone posting the same request, for comparison.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/runtime/RunLoop.h"
#include "standins/PrebidServerStandIn.h"

namespace {

using namespace vorlane;
using standins::PrebidServerStandIn;
using Clock = std::chrono::steady_clock;

struct Rig {
  Rig() {
    platform::Services::setMainThread(loop);
    platform::Services::setHttpClient(http);
    server.start();
    client->setAccountId(PrebidServerStandIn::kAccountId);
    client->setStatusCheckEnabled(false);
    client->setTimeout(std::chrono::seconds(10));
    client->start(server.auctionUrl(), "bench", [](platform::BiddingStatus, std::optional<platform::Error>) {});
  }
  ~Rig() {
    loop->drain();
    platform::Services::setHttpClient(nullptr);
    platform::Services::setMainThread(nullptr);
  }

  // Starts `count` auctions and runs the main thread until all have reported.
  void auctions(int count) {
    std::atomic<int> done{0};
    for (int i = 0; i < count; ++i) {
      platform::BannerBidUnit unit(PrebidServerStandIn::kBannerImpression, {320, 50});
      unit.addAdditionalSizes({{320, 50}, {300, 250}});
      client->fetchDemand(std::move(unit), [&](platform::BidResultCode, std::optional<platform::Targeting>) { ++done; });
    }
    loop->runUntil([&] { return done == count; }, std::chrono::seconds(30));
  }

  std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
  std::shared_ptr<platform::CurlHttpClient> http = std::make_shared<platform::CurlHttpClient>();
  PrebidServerStandIn server{160};
  std::shared_ptr<platform::PrebidServerClient> client = std::make_shared<platform::PrebidServerClient>();
};

void runBatches(benchmark::State& state, int batch) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  Rig rig;
  rig.server.setDelay(PrebidServerStandIn::kBannerImpression, delay);
  rig.auctions(batch);  // warm: connections open
  Clock::duration total{};
  for (auto _ : state) {
    const auto start = Clock::now();
    rig.auctions(batch);
    total += Clock::now() - start;
  }
  const double perBatchMs = std::chrono::duration<double, std::milli>(total).count() / state.iterations();
  state.counters["added_ms"] = perBatchMs - static_cast<double>(delay.count());
  state.counters["auctions_per_s"] = benchmark::Counter(static_cast<double>(batch) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

void BM_OneAuction(benchmark::State& state) { runBatches(state, 1); }
void BM_64AuctionsAtOnce(benchmark::State& state) { runBatches(state, 64); }

void BM_PlainPost(benchmark::State& state) {
  Rig rig;
  const std::string body =
      R"({"id":"b","imp":[{"id":"i","banner":{"format":[{"w":320,"h":50},{"w":300,"h":250}]},"secure":1,)"
      R"("ext":{"prebid":{"storedrequest":{"id":"vorlane-banner"}}}}],"app":{"bundle":"bench","publisher":{"id":)"
      R"("vorlane-account"}},"ext":{"prebid":{"storedrequest":{"id":"vorlane-account"},"targeting":{},"cache":{"bids":{}}}},"tmax":2700})";
  for (auto _ : state) {
    std::atomic<bool> done{false};
    rig.http->post(rig.server.auctionUrl(), {{"Content-Type", "application/json"}}, body, std::chrono::seconds(10),
                   [&](platform::HttpResult) { done = true; });
    while (!done) std::this_thread::yield();
  }
}

}  // namespace

BENCHMARK(BM_OneAuction)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_64AuctionsAtOnce)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPost)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
