/*
 * Builds JSON configuration documents for the fetcher's tests from a list of ad unit paths, one
 * slot per path. Tests can take the text, decode it into a VorlaneConfiguration, or get that
 * configuration's encoded bytes, and pathsOf reads the paths back out to compare.
 */
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorlane/config/VorlaneConfiguration.h"

// Configuration documents for the fetcher's tests, made from their slots' ad unit paths.
namespace vorlane::fetcher_test {

// Slot i gets position "position<i>" and stored impression "imp-<i>" (index 2 gives "position2"
// and "imp-2"); the path is spliced in unescaped, so it must hold no quote or backslash.
inline std::string slotJson(const std::string& path, std::size_t index) {
  const auto n = std::to_string(index);
  return R"({"adUnitPath":{"path":")" + path + R"(","adUnit":{"position":"position)" + n +
         R"("}},"sizes":[{"height":50,"width":320},{"height":250,"width":300}],)" +
         R"("sdk":{"prebid":{"storedImpressionPath":"imp-)" + n + R"("}}})";
}

// Commas go only between slots, so an empty list gives "slots":[]; Prebid stays enabled and Meta
// disabled whatever `enabled` is.
inline std::string document(const std::vector<std::string>& paths, bool enabled = true) {
  std::string slots;
  for (std::size_t i = 0; i < paths.size(); ++i) slots += (i == 0 ? "" : ",") + slotJson(paths[i], i);
  return std::string(R"({"enabled":)") + (enabled ? "true" : "false") + R"(,"slots":[)" + slots +
         R"(],"sdks":{"prebid":{"enabled":true,"accountId":"account-1",)" +
         R"("prebidServerHost":"https://bids.example/openrtb2/auction"},"meta":{"enabled":false}}})";
}

// The result of decode is taken with value() unchecked, so the document is expected to decode.
inline VorlaneConfiguration configuration(const std::vector<std::string>& paths, bool enabled = true) {
  return VorlaneConfiguration::decode(document(paths, enabled)).value();
}

// The bytes the fetcher stores for such a configuration.
inline std::string encoded(const std::vector<std::string>& paths) { return configuration(paths).encode().value(); }

inline std::string jsonOf(const VorlaneConfiguration& config) { return config.toJson().dump(); }

// Paths come out in the configuration's slot order.
inline std::vector<std::string> pathsOf(const VorlaneConfiguration& config) {
  std::vector<std::string> paths;
  for (const auto& slot : config.slots()) paths.push_back(slot.adUnitPath().path());
  return paths;
}

}  // namespace vorlane::fetcher_test
