// Reading a configuration document (JSON reading plus the coding rule) next to the bare
// nlohmann parse of the same bytes, for a typical and a very large document. Prints the
// ratios at the end.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/json/Json.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

using vorlane::VorlaneConfiguration;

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

const std::string& document(int slotCount) {
  static std::map<int, std::string> documents;
  auto [it, inserted] = documents.try_emplace(slotCount);
  if (inserted) it->second = makeDocument(slotCount);
  return it->second;
}

void BM_Decode(benchmark::State& state) {
  const std::string& bytes = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto configuration = VorlaneConfiguration::decode(bytes);
    if (!configuration.ok()) state.SkipWithError("the document did not decode");
    benchmark::DoNotOptimize(configuration);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_JsonLayerParse(benchmark::State& state) {
  const std::string& bytes = document(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vorlane::platform::json::parse(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <class Json>
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& bytes = document(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Decode)->Arg(20)->Arg(2000);
BENCHMARK(BM_JsonLayerParse)->Arg(20)->Arg(2000);
BENCHMARK(BM_NlohmannParse<nlohmann::json>)->Name("BM_NlohmannParse<json>")->Arg(20)->Arg(2000);
BENCHMARK(BM_NlohmannParse<nlohmann::ordered_json>)->Name("BM_NlohmannParse<ordered_json>")->Arg(20)->Arg(2000);

// Prints as usual and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  struct Bare {
    const char* label;
    const char* name;
  };
  const Bare bares[] = {{"nlohmann::json::parse", "BM_NlohmannParse<json>/"},
                        {"nlohmann::ordered_json::parse", "BM_NlohmannParse<ordered_json>/"},
                        {"json::parse alone", "BM_JsonLayerParse/"}};
  for (const std::string slots : {"20", "2000"}) {
    const auto decode = reporter.times.find("BM_Decode/" + slots);
    if (decode == reporter.times.end()) continue;
    std::printf("%s slots (%zu bytes), decode time over:", slots.c_str(),
                document(std::stoi(slots)).size());
    for (const auto& bare : bares) {
      const auto other = reporter.times.find(bare.name + slots);
      if (other != reporter.times.end()) {
        std::printf("  %s %.2f", bare.label, decode->second / other->second);
      }
    }
    std::printf("\n");
  }
  return 0;
}
