/*
 * Writes a text in the platform's quoted debug form, walking it byte by byte, escaping ASCII
 * specials and copying valid UTF-8 sequences whole.
 */
#include "vorlane/util/QuotedText.h"

#include "platform/json/Utf8.h"

namespace vorlane {

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x80) {
      // A length of 0 means no valid sequence starts here; only this one byte is replaced by the
      // replacement character, and the walk goes on at the next byte.
      const std::size_t length = platform::json::utf8SequenceLength(text.substr(offset));
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++offset;
      } else {
        out.append(text, offset, length);
        offset += length;
      }
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++offset;
  }
  out += '"';
}

}  // namespace vorlane
