// What an app pays at launch when its stored configuration is fresh: fetchConfig answered
// from the key-value store, next to the bare decoding of the same bytes.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/Services.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/FakeClock.h"
#include "vorlane/config/ConfigFetcher.h"

namespace {

using namespace vorlane;

// Builds a configuration with `slots` banner paths, each made distinct by its index, and returns
// its encoded bytes as they would be stored.
std::string storedBytes(int slots) {
  std::vector<std::string> paths;
  for (int i = 0; i < slots; ++i) paths.push_back("/1234/ios/app/section" + std::to_string(i) + "/banner");
  return fetcher_test::configuration(paths).encode().value();
}

void BM_FetchConfigFromFreshCopy(benchmark::State& state) {
  const auto bytes = storedBytes(static_cast<int>(state.range(0)));
  auto store = std::make_shared<platform::InMemoryKeyValueStore>();
  auto clock = std::make_shared<testing::FakeClock>();
  store->setBytes("cached_config", bytes);
  // The timestamp sits 10 clock units before the fake clock's now, so the stored copy counts as
  // fresh and fetchConfig can answer from the store.
  store->setDouble("cached_config_timestamp", clock->now() - 10);
  platform::Services::setKeyValueStore(store);
  platform::Services::setWallClock(clock);
  auto& fetcher = ConfigFetcher::shared();
  for (auto _ : state) {
    bool ok = false;
    fetcher.fetchConfig("app", "https://config.example/app-config.json", false,
                        [&ok](platform::Result<std::shared_ptr<const VorlaneConfiguration>> result) { ok = result.ok(); });
    // `ok` is set only if the completion runs before fetchConfig returns and with a successful
    // result.
    if (!ok) state.SkipWithError("not answered from the stored copy");
    benchmark::DoNotOptimize(ok);
  }
  // The stored document counts once per iteration, so the byte rate compares directly with
  // BM_DecodeSameBytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  // Clears the shared fetcher's configuration and the services, so later benchmarks do not see
  // this store, clock or configuration.
  fetcher.setConfig(std::nullopt);
  platform::Services::setKeyValueStore(nullptr);
  platform::Services::setWallClock(nullptr);
}
// The arguments are slot counts.
BENCHMARK(BM_FetchConfigFromFreshCopy)->Arg(20)->Arg(2000);

void BM_DecodeSameBytes(benchmark::State& state) {
  const auto bytes = storedBytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto decoded = VorlaneConfiguration::decode(bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeSameBytes)->Arg(20)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
