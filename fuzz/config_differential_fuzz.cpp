// Reads arbitrary bytes with the nlohmann-based reader and the simdjson-based one side by
// side: both accept or both refuse; what both accept writes the same bytes; what both
// refuse fails with the same error code and member path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/Json.h"
#include "vorlane/config/RecordReading.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

std::string codingPath(const vorlane::platform::Error& error) {
  for (const auto& [key, value] : error.userInfo) {
    if (key == "codingPath") return value;
  }
  return "(none)";
}

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto before = vorlane::VorlaneConfiguration::decode(bytes);
  const auto now = vorlane::coding::readText<vorlane::VorlaneConfiguration>(bytes);
  require(before.ok() == now.ok());
  if (before.ok()) {
    require(before.value().encode().value() == now.value().encode().value());
    return 0;
  }
  require(before.error().domain == now.error().domain);
  require(before.error().code == now.error().code);
  require(codingPath(before.error()) == codingPath(now.error()));
  return 0;
}
