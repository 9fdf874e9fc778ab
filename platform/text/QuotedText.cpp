/*
 * Renders text in a printable escaped form. appendEscaped walks the bytes once: it passes
 * well-formed UTF-8 through, writes U+FFFD for each byte that starts no valid sequence, and
 * escapes control characters. Its quoting flag also puts a backslash before quotes and
 * backslashes. appendQuoted wraps that in double quotes, and the other two functions return it as
 * a new string.
 */
#include "platform/text/QuotedText.h"

#include "platform/json/Utf8.h"

namespace vorlane::platform {

namespace {

void appendEscapedControl(std::string& out, unsigned char codePoint) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u{";
  out += kHex[codePoint >> 4];
  out += kHex[codePoint & 0xF];
  out += '}';
}

void appendEscaped(std::string& out, std::string_view text, bool quoting) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x80) {
      const std::size_t length = json::utf8SequenceLength(text.substr(offset));
      // A length of zero means no valid sequence starts here, so only this byte is replaced and
      // the next is tried on its own.
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++offset;
        continue;
      }
      // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F.
      const auto second = static_cast<unsigned char>(text[offset + 1]);
      // A valid UTF-8 sequence whose first byte is 0x80 or above is at least two bytes long, so
      // offset + 1 is in range.
      if (byte == 0xC2 && second <= 0x9F)
        appendEscapedControl(out, second);
      else
        out.append(text, offset, length);
      offset += length;
      continue;
    }
    if (quoting && (byte == '"' || byte == '\'' || byte == '\\')) {
      out += '\\';
      out += static_cast<char>(byte);
      ++offset;
      continue;
    }
    switch (byte) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          appendEscapedControl(out, byte);
        else
          out += static_cast<char>(byte);
    }
    ++offset;
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  appendEscaped(out, text, true);
  out += '"';
}

std::string quotedText(std::string_view text) {
  std::string out;
  // Two more bytes for the quotes; escapes may grow it further.
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, false);
  return out;
}

}  // namespace vorlane::platform
