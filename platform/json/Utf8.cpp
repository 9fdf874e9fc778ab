/*
 * Checks UTF-8 one sequence at a time: utf8SequenceLength judges the sequence that starts a view
 * from its lead byte and a second-byte range narrowed for that lead, and firstInvalidUtf8 walks a
 * text by those lengths, stepping over ASCII bytes without the call.
 */
#include "platform/json/Utf8.h"

namespace vorlane::platform::json {

namespace {
bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}
}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead byte; that is what rules out overlong
  // forms, surrogates and code points beyond U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    // E0 allows only A0–BF next, so the overlong E0 80 80 gives 0.
    length = 3, low = 0xA0;
  } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    // ED stops at 9F, ruling out ED A0 80 through ED BF BF, the surrogates.
    length = 3, high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4, low = 0x90;
  } else if (inRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4, high = 0x8F;
  } else {
    // 80–C1 (continuation bytes and overlong two-byte leads) and F5–FF start no sequence.
    return 0;
  }
  // The size is checked before any later byte is read, so a sequence cut off at the end gives 0.
  if (text.size() < length || !inRange(bytes[1], low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!inRange(bytes[i], 0x80, 0xBF)) return 0;
  }
  return length;
}

std::size_t firstInvalidUtf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++offset;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(offset));
    if (length == 0) return offset;
    offset += length;
  }
  return offset;
}

}  // namespace vorlane::platform::json
