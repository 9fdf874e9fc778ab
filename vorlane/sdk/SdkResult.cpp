#include "vorlane/sdk/SdkResult.h"

#include <string_view>

namespace vorlane {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += c;  // printable ASCII, and every byte of a non-ASCII character, as is
        }
    }
  }
  out += '"';
}

}  // namespace

std::string describe(const SdkResult::CustomKeyValues& customKeyValues) {
  if (customKeyValues.empty()) return "[:]";
  std::string out = "[";
  bool firstEntry = true;
  for (const auto& [key, values] : customKeyValues) {
    if (!firstEntry) out += ", ";
    firstEntry = false;
    appendQuoted(out, key);
    out += ": [";
    bool firstValue = true;
    for (const auto& value : values) {
      if (!firstValue) out += ", ";
      firstValue = false;
      appendQuoted(out, value);
    }
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace vorlane
