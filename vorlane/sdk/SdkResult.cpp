/*
 * Renders a targeting map as log text, each key followed by its list of quoted values, in the
 * map's key order.
 */
#include "vorlane/sdk/SdkResult.h"

#include "platform/text/QuotedText.h"

namespace vorlane {

std::string describe(const SdkResult::CustomKeyValues& customKeyValues) {
  // An empty map gets the literal [:] rather than [].
  if (customKeyValues.empty()) return "[:]";
  std::string out = "[";
  bool firstEntry = true;
  for (const auto& [key, values] : customKeyValues) {
    if (!firstEntry) out += ", ";
    firstEntry = false;
    platform::appendQuoted(out, key);
    out += ": [";
    bool firstValue = true;
    for (const auto& value : values) {
      if (!firstValue) out += ", ";
      firstValue = false;
      platform::appendQuoted(out, value);
    }
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace vorlane
