// The launch path beside simdjson: initialize() from a fresh stored copy until `sdks` is
// set (the real fetcher and facade over an in-memory store, and over SQLite in a
// temporary folder), and simdjson's on-demand parse of the same bytes with every field
// read by name. The runs alternate, one of each per sample, so that all see the same
// machine; the figures are medians. Prints, per size, the medians, their ratio to
// simdjson and the cost per slot, then how flat the cost per slot stays from 200 slots
// on. "other" is the launch less decoding the same bytes: what the store, the fetcher
// and the start-up add.
//
// launch_bench [slot counts...]   (default: 20 200 2000 20000)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "bench/Samples.h"
#include "bench/LaunchSupport.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorlane;
using bench::median;

// Every field of the document read by name, in document order; the sum keeps the reads
// from being optimised away. Zero means the document did not read.
std::uint64_t readEveryField(simdjson::ondemand::parser& parser, const simdjson::padded_string& json) {
  std::uint64_t sum = 0;
  simdjson::ondemand::document doc;
  if (parser.iterate(json).get(doc)) return 0;
  bool flag = false;
  std::string_view text;
  std::int64_t number = 0;
  if (doc["enabled"].get(flag)) return 0;
  sum += flag;
  simdjson::ondemand::array slots;
  if (doc["slots"].get(slots)) return 0;
  for (auto element : slots) {
    simdjson::ondemand::object slot;
    if (element.get(slot)) return 0;
    simdjson::ondemand::object path;
    if (slot["adUnitPath"].get(path)) return 0;
    if (path["adUnit"]["position"].get(text)) return 0;
    sum += text.size();
    if (path["path"].get(text)) return 0;
    sum += text.size();
    if (slot["sdk"]["prebid"]["storedImpressionPath"].get(text)) return 0;
    sum += text.size();
    simdjson::ondemand::array sizes;
    if (slot["sizes"].get(sizes)) return 0;
    for (auto sizeElement : sizes) {
      simdjson::ondemand::object size;
      if (sizeElement.get(size)) return 0;
      if (size["height"].get(number)) return 0;
      sum += static_cast<std::uint64_t>(number);
      if (size["width"].get(number)) return 0;
      sum += static_cast<std::uint64_t>(number);
    }
  }
  simdjson::ondemand::object sdks;
  if (doc["sdks"].get(sdks)) return 0;
  if (sdks["inMobi"]["enabled"].get(flag)) return 0;
  sum += flag;
  if (sdks["meta"]["enabled"].get(flag)) return 0;
  sum += flag;
  simdjson::ondemand::object prebid;
  if (sdks["prebid"].get(prebid)) return 0;
  if (prebid["accountId"].get(text)) return 0;
  sum += text.size();
  if (prebid["enabled"].get(flag)) return 0;
  sum += flag;
  if (prebid["prebidServerHost"].get(text)) return 0;
  return sum + text.size() + 1;
}

template <class F>
double microseconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Row {
  int slots;
  std::size_t bytes;
  double launch;  // µs, medians
  double sqliteLaunch;
  double decode;
  double other;  // median of the paired differences, steadier than a difference of medians
  double simdjson;
};

Row measure(int slotCount, const std::string& folder) {
  const std::string bytes = bench::launchDocument(slotCount);
  if (!VorlaneConfiguration::decode(bytes).ok()) {
    std::fprintf(stderr, "the document of %d slots does not decode\n", slotCount);
    std::exit(1);
  }
  const simdjson::padded_string padded(bytes);
  simdjson::ondemand::parser parser;

  auto memory = std::make_shared<platform::InMemoryKeyValueStore>();
  auto sqlite = std::make_shared<platform::SqliteKeyValueStore>(folder + "/store-" + std::to_string(slotCount) + ".sqlite3");
  bench::LaunchServices memoryLaunch(memory);
  memoryLaunch.storeFreshCopy(bytes);
  {
    bench::LaunchServices sqliteLaunch(sqlite);
    sqliteLaunch.storeFreshCopy(bytes);
  }

  // Enough samples for a steady median; simdjson's short runs are repeated within one
  // sample so that the clock's own cost does not count.
  const int samples = std::clamp(400000 / std::max(slotCount, 1), 15, 201);
  const int repeats = std::max(1, 2000 / std::max(slotCount, 1));
  std::vector<double> launch, sqliteLaunch, decode, other, reference;
  std::uint64_t sink = 0;
  auto launchOver = [](const std::shared_ptr<platform::KeyValueStore>& store) {
    bench::LaunchServices services(store);
    return microseconds([&] {
      if (!services.launch()) std::exit((std::fprintf(stderr, "start-up did not finish\n"), 1));
    });
  };
  for (int s = -2; s < samples; ++s) {  // two rounds of warm-up
    double a = 0, b = 0, c = 0, d = 0;
    const std::function<void()> runs[] = {
        [&] { a = launchOver(memory); },
        [&] { b = launchOver(sqlite); },
        [&] {
          // The records go after the clock stops, as the launch's do.
          std::optional<platform::Result<VorlaneConfiguration>> decoded;
          d = microseconds([&] { decoded.emplace(VorlaneConfiguration::decode(bytes)); });
          if (!decoded->ok()) std::exit(1);
        },
        [&] {
          c = microseconds([&] {
                for (int r = 0; r < repeats; ++r) sink += readEveryField(parser, padded);
              }) /
              repeats;
        },
    };
    // Each run goes first as often as the others, so none gains from what ran before it.
    for (std::size_t i = 0; i < std::size(runs); ++i) runs[(i + static_cast<std::size_t>(s + 2)) % std::size(runs)]();
    if (s < 0) continue;
    launch.push_back(a);
    sqliteLaunch.push_back(b);
    decode.push_back(d);
    other.push_back(a - d);
    reference.push_back(c);
  }
  if (sink == 0) std::fprintf(stderr, "simdjson read nothing\n");
  return Row{slotCount, bytes.size(), median(launch), median(sqliteLaunch), median(decode), median(other), median(reference)};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20, 200, 2000, 20000};
  testing::TemporaryFolder folder;

  std::printf("%7s %9s | %10s %10s %7s | %10s %7s | %10s %9s | %9s %9s %9s\n", "slots", "bytes", "launch us",
              "simdjson", "ratio", "sqlite us", "ratio", "decode us", "other us", "launch/sl", "sqlite/sl",
              "simd/sl");
  std::vector<Row> rows;
  for (int slots : sizes) {
    const Row r = measure(slots, folder.path());
    rows.push_back(r);
    std::printf("%7d %9zu | %10.1f %10.2f %6.1fx | %10.1f %6.1fx | %10.1f %9.1f | %7.3fus %7.3fus %7.3fus\n",
                r.slots, r.bytes, r.launch, r.simdjson, r.launch / r.simdjson, r.sqliteLaunch,
                r.sqliteLaunch / r.simdjson, r.decode, r.other, r.launch / r.slots,
                r.sqliteLaunch / r.slots, r.simdjson / r.slots);
    std::fflush(stdout);
  }
  // Flatness: the cost per slot at each size against that at 200 slots, where fixed
  // costs no longer dominate.
  const auto base = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.slots == 200; });
  if (base != rows.end())
    for (const Row& r : rows)
      if (r.slots > 200)
        std::printf("cost per slot at %d slots / at 200: launch %.2fx, sqlite %.2fx, simdjson %.2fx\n", r.slots,
                    (r.launch / r.slots) / (base->launch / base->slots),
                    (r.sqliteLaunch / r.slots) / (base->sqliteLaunch / base->slots),
                    (r.simdjson / r.slots) / (base->simdjson / base->slots));
  return 0;
}
