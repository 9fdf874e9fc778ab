// Decoding a configuration document beside simdjson's on-demand parse of the same bytes
// that reads every field by name, at several sizes; and beside the same parse building
// the records, the floor for these record types. They run in turns, so all see the same
// machine; each prints its median, and the ratios of medians. Then the cost per slot at
// 200 and at 20,000 slots. Usage: config_decode_bench [samples per size]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <simdjson.h>

#include "vorlane/config/VorlaneConfiguration.h"
#include "bench/Samples.h"

namespace {

using vorlane::VorlaneConfiguration;
using vorlane::bench::median;
using Clock = std::chrono::steady_clock;

// Slots as a publisher writes them: two sizes and a stored impression each, all three
// SDK sections.
std::string makeDocument(int slotCount) {
  std::vector<vorlane::VorlaneAdSlot> slots;
  slots.reserve(static_cast<std::size_t>(slotCount));
  static const char* const kPositions[] = {"top", "bottom", "inline", "interstitial"};
  for (int i = 0; i < slotCount; ++i) {
    const std::string name = "slot_" + std::to_string(i);
    slots.emplace_back(
        vorlane::VorlaneAdUnitPath("/21775744923/ios/com.vorlane.bench/" + name,
                                   vorlane::VorlaneAdUnit(kPositions[i % 4])),
        std::vector<std::shared_ptr<vorlane::VorlaneAdSize>>{
            std::make_shared<vorlane::VorlaneAdSize>(50, 320),
            std::make_shared<vorlane::VorlaneAdSize>(250, 300)},
        vorlane::VorlaneAdSlotSdkParams(
            vorlane::VorlaneAdSlotPrebidParams("vorlane-bench-" + name + "-320x50")));
  }
  const VorlaneConfiguration configuration(
      true, std::move(slots),
      vorlane::VorlaneSdksConfig(
          vorlane::VorlanePrebidSdkConfig(true, "vorlane-bench-account",
                                          "https://prebid.example.com/openrtb2/auction"),
          vorlane::VorlaneMetaSdkConfig(true), vorlane::VorlaneInMobiSdkConfig(false)));
  return configuration.encode().value();
}

// The reference: every field of the document read by name, strings and numbers summed
// so that nothing is left unread.
std::uint64_t simdjsonReadAll(simdjson::ondemand::parser& parser,
                              const simdjson::padded_string& bytes) {
  std::uint64_t sum = 0;
  auto doc = parser.iterate(bytes);
  sum += doc["enabled"].get_bool().value();
  for (auto slot : doc["slots"].get_array()) {
    auto path = slot["adUnitPath"];
    sum += path["path"].get_string().value().size();
    sum += path["adUnit"]["position"].get_string().value().size();
    for (auto size : slot["sizes"].get_array()) {
      sum += static_cast<std::uint64_t>(size["height"].get_int64().value());
      sum += static_cast<std::uint64_t>(size["width"].get_int64().value());
    }
    sum += slot["sdk"]["prebid"]["storedImpressionPath"].get_string().value().size();
  }
  auto sdks = doc["sdks"];
  auto prebid = sdks["prebid"];
  sum += prebid["enabled"].get_bool().value();
  sum += prebid["accountId"].get_string().value().size();
  sum += prebid["prebidServerHost"].get_string().value().size();
  sum += sdks["meta"]["enabled"].get_bool().value();
  sum += sdks["inMobi"]["enabled"].get_bool().value();
  return sum;
}

// The floor for records of these types: the same reading, building the configuration's
// records as it goes (strings, shared sizes, lists), with none of the coding rule's checks.
VorlaneConfiguration simdjsonBuildRecords(simdjson::ondemand::parser& parser,
                                          const simdjson::padded_string& bytes) {
  using namespace vorlane;
  const auto text = [](auto value) { return std::string(value.get_string().value()); };
  auto doc = parser.iterate(bytes);
  const bool enabled = doc["enabled"].get_bool().value();
  std::vector<VorlaneAdSlot> slots;
  for (auto slot : doc["slots"].get_array()) {
    auto path = slot["adUnitPath"];
    std::string pathText = text(path["path"]);
    VorlaneAdUnitPath adUnitPath(std::move(pathText), VorlaneAdUnit(text(path["adUnit"]["position"])));
    std::vector<std::shared_ptr<VorlaneAdSize>> sizes;
    for (auto size : slot["sizes"].get_array()) {
      const std::int64_t height = size["height"].get_int64().value();
      sizes.push_back(std::make_shared<VorlaneAdSize>(height, size["width"].get_int64().value()));
    }
    slots.emplace_back(std::move(adUnitPath), std::move(sizes),
                       VorlaneAdSlotSdkParams(VorlaneAdSlotPrebidParams(
                           text(slot["sdk"]["prebid"]["storedImpressionPath"]))));
  }
  auto sdks = doc["sdks"];
  auto prebid = sdks["prebid"];
  const bool prebidEnabled = prebid["enabled"].get_bool().value();
  std::string accountId = text(prebid["accountId"]);
  VorlanePrebidSdkConfig prebidConfig(prebidEnabled, std::move(accountId), text(prebid["prebidServerHost"]));
  const bool metaEnabled = sdks["meta"]["enabled"].get_bool().value();
  const bool inMobiEnabled = sdks["inMobi"]["enabled"].get_bool().value();
  return VorlaneConfiguration(enabled, std::move(slots),
                              VorlaneSdksConfig(std::move(prebidConfig), VorlaneMetaSdkConfig(metaEnabled),
                                                VorlaneInMobiSdkConfig(inMobiEnabled)));
}

template <class Work>
double secondsPerCall(int calls, Work&& work) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

struct Figures {
  double decode;
  double reference;
  double records;
};

Figures measure(int slotCount, int samples) {
  const std::string bytes = makeDocument(slotCount);
  const simdjson::padded_string padded(bytes);
  simdjson::ondemand::parser parser;
  volatile std::uint64_t sink = 0;
  const auto decode = [&] {
    auto configuration = VorlaneConfiguration::decode(bytes);
    if (!configuration.ok()) std::abort();
    sink = sink + configuration.value().slots().size();
  };
  const auto reference = [&] { sink = sink + simdjsonReadAll(parser, padded); };
  const auto records = [&] { sink = sink + simdjsonBuildRecords(parser, padded).slots().size(); };
  // Enough calls per sample to last about a millisecond.
  const int calls = std::max(1, static_cast<int>(1e-3 / secondsPerCall(3, decode)));
  std::vector<double> decodes, references, built;
  for (int i = 0; i < samples; ++i) {
    decodes.push_back(secondsPerCall(calls, decode));
    references.push_back(secondsPerCall(calls, reference));
    built.push_back(secondsPerCall(calls, records));
  }
  const Figures figures{median(decodes), median(references), median(built)};
  std::printf("%6d slots %9zu bytes  decode %9.1f us  simdjson on-demand %8.1f us  ratio %5.2f"
              "  | simdjson building the records %9.1f us, decode over it %5.2f\n",
              slotCount, bytes.size(), figures.decode * 1e6, figures.reference * 1e6,
              figures.decode / figures.reference, figures.records * 1e6,
              figures.decode / figures.records);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 41;
  std::printf("medians of %d samples each\n", samples);
  measure(20, samples);
  const Figures small = measure(200, samples);
  measure(2000, samples);
  const Figures large = measure(20000, samples);
  const double perSlotSmall = small.decode / 200;
  const double perSlotLarge = large.decode / 20000;
  std::printf("decode per slot: %.3f us at 200, %.3f us at 20,000 (%.2f x); simdjson: %.3f, %.3f us\n",
              perSlotSmall * 1e6, perSlotLarge * 1e6, perSlotLarge / perSlotSmall,
              small.reference / 200 * 1e6, large.reference / 20000 * 1e6);
  return 0;
}
