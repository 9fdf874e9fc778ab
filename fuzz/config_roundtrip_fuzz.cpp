// Reads arbitrary bytes as a configuration document. Whatever reads must write, and
// what it writes must read back to equal members and the same bytes; whatever does not
// read must fail with a JSON reader's error whose text is itself UTF-8. The scan that
// finds where a text goes wrong must agree with the reader on which texts are JSON.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/json/Json.h"
#include "platform/json/TextFault.h"
#include "platform/json/Utf8.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

using vorlane::VorlaneAdSlot;
using vorlane::VorlaneConfiguration;

template <class Section, class Same>
bool sameOptional(const std::optional<Section>& a, const std::optional<Section>& b, Same same) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same(*a, *b);
}

bool sameSlot(const VorlaneAdSlot& a, const VorlaneAdSlot& b) {
  if (a.adUnitPath().path() != b.adUnitPath().path() ||
      a.adUnitPath().adUnit().position() != b.adUnitPath().adUnit().position() ||
      a.sizes().size() != b.sizes().size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.sizes().size(); ++i) {
    const auto& x = *a.sizes()[i];
    const auto& y = *b.sizes()[i];
    // A new reading makes new objects with the same numbers.
    if (a.sizes()[i] == b.sizes()[i] || x.height() != y.height() || x.width() != y.width()) {
      return false;
    }
  }
  return sameOptional(a.sdk().prebid(), b.sdk().prebid(), [](const auto& x, const auto& y) {
    return x.storedImpressionPath() == y.storedImpressionPath();
  });
}

bool sameMembers(const VorlaneConfiguration& a, const VorlaneConfiguration& b) {
  if (a.enabled() != b.enabled() || a.slots().size() != b.slots().size()) return false;
  for (std::size_t i = 0; i < a.slots().size(); ++i) {
    if (!sameSlot(a.slots()[i], b.slots()[i])) return false;
  }
  const auto sameSwitch = [](const auto& x, const auto& y) { return x.enabled() == y.enabled(); };
  return sameOptional(a.sdks().prebid(), b.sdks().prebid(),
                      [](const auto& x, const auto& y) {
                        return x.enabled() == y.enabled() && x.accountId() == y.accountId() &&
                               x.prebidServerHost() == y.prebidServerHost();
                      }) &&
         sameOptional(a.sdks().meta(), b.sdks().meta(), sameSwitch) &&
         sameOptional(a.sdks().inMobi(), b.sdks().inMobi(), sameSwitch);
}

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = VorlaneConfiguration::decode(bytes);
  const auto fault = vorlane::platform::json::findFault(bytes);
  if (!decoded.ok()) {
    const auto& error = decoded.error();
    require(error.domain == vorlane::platform::json::kJsonErrorDomain);
    require(error.code >= 1 && error.code <= 4);
    const bool notJson = error.code == static_cast<long>(vorlane::platform::json::ErrorCode::dataCorrupted);
    require(fault.has_value() == notJson);
    require(!fault || error.localizedDescription ==
                          "The given data was not valid JSON: " + fault->describe() + ".");
    require(vorlane::platform::json::firstInvalidUtf8(error.localizedDescription) ==
            error.localizedDescription.size());
    return 0;
  }
  require(!fault);
  // Every text that was read is UTF-8, so writing cannot fail.
  const auto written = decoded.value().encode();
  require(written.ok());
  const auto again = VorlaneConfiguration::decode(written.value());
  require(again.ok());
  require(sameMembers(decoded.value(), again.value()));
  const auto rewritten = again.value().encode();
  require(rewritten.ok() && rewritten.value() == written.value());
  return 0;
}
