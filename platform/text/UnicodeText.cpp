#include "platform/text/UnicodeText.h"

#include <utf8proc.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vorlane::platform::text {

namespace {

using CodePoints = std::vector<utf8proc_int32_t>;

const utf8proc_uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

// Canonical decomposition (NFD); none when the text is not valid UTF-8.
std::optional<CodePoints> decomposed(std::string_view text) {
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE);
  CodePoints out(text.size());
  for (;;) {
    utf8proc_ssize_t n = utf8proc_decompose(bytesOf(text), static_cast<utf8proc_ssize_t>(text.size()),
                                            out.data(), static_cast<utf8proc_ssize_t>(out.size()), options);
    if (n < 0) return std::nullopt;
    bool fitted = static_cast<std::size_t>(n) <= out.size();
    out.resize(static_cast<std::size_t>(n));
    if (fitted) return out;
  }
}

// boundary[i]: whether a character (extended grapheme cluster) may begin at index i.
std::vector<bool> characterBoundaries(const CodePoints& text) {
  std::vector<bool> boundary(text.size() + 1, true);
  utf8proc_int32_t state = 0;
  for (std::size_t i = 1; i < text.size(); ++i)
    boundary[i] = utf8proc_grapheme_break_stateful(text[i - 1], text[i], &state);
  return boundary;
}

bool isCased(utf8proc_int32_t c) {
  auto category = utf8proc_category(c);
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL ||
         category == UTF8PROC_CATEGORY_LT;
}

bool isCaseIgnorable(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  // Apostrophes, full stops and the other word-inner punctuation.
  static constexpr utf8proc_int32_t kWordInner[] = {0x27,   0x2E,   0x3A,   0xB7,   0x387,  0x55F,
                                                    0x5F4,  0x2018, 0x2019, 0x2024, 0x2027, 0xFE13,
                                                    0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};
  return std::find(std::begin(kWordInner), std::end(kWordInner), c) != std::end(kWordInner);
}

// ASCII is its own canonical decomposition, and each of its characters stands alone but
// for CR LF: texts in ASCII, the usual ad unit paths and positions, need no Unicode work.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// A byte that is not part of valid UTF-8 stands in the code points as -1 - byte.
bool isStray(utf8proc_int32_t c) { return c < 0; }
constexpr utf8proc_int32_t kCapitalSigma = 0x3A3;
constexpr utf8proc_int32_t kCapitalIWithDot = 0x130;

// A capital sigma that ends a word lowers to the final form.
bool endsWord(const CodePoints& text, std::size_t at) {
  auto before = at;
  while (before > 0 && !isStray(text[before - 1]) && isCaseIgnorable(text[before - 1])) --before;
  if (before == 0 || isStray(text[before - 1]) || !isCased(text[before - 1])) return false;
  auto after = at + 1;
  while (after < text.size() && !isStray(text[after]) && isCaseIgnorable(text[after])) ++after;
  return after == text.size() || isStray(text[after]) || !isCased(text[after]);
}

void append(std::string& out, utf8proc_int32_t c) {
  utf8proc_uint8_t buffer[4];
  auto n = utf8proc_encode_char(c, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  auto first = decomposed(a);
  auto second = decomposed(b);
  return first && second && *first == *second;  // texts that are not UTF-8 compare as bytes
}

bool containsCanonically(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (isAscii(haystack) && isAscii(needle) && haystack.find('\r') == std::string_view::npos)
    return haystack.find(needle) != std::string_view::npos;
  auto text = decomposed(haystack);
  auto part = decomposed(needle);
  if (!text || !part) return haystack.find(needle) != std::string_view::npos;
  auto boundary = characterBoundaries(*text);
  for (auto at = text->begin();; ++at) {
    at = std::search(at, text->end(), part->begin(), part->end());
    if (at == text->end()) return false;
    auto start = static_cast<std::size_t>(at - text->begin());
    // "e" is not in "é" written as e + U+0301: a match must not cut a character.
    if (boundary[start] && boundary[start + part->size()]) return true;
  }
}

std::string lowercased(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  CodePoints points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t c = 0;
    auto n = utf8proc_iterate(bytesOf(text) + i, static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    if (n <= 0) {
      points.push_back(-1 - static_cast<unsigned char>(text[i]));
      i += 1;
    } else {
      points.push_back(c);
      i += static_cast<std::size_t>(n);
    }
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    utf8proc_int32_t c = points[i];
    if (isStray(c)) {
      out.push_back(static_cast<char>(-1 - c));  // kept as it was
    } else if (c == kCapitalIWithDot) {
      append(out, 'i');
      append(out, 0x307);  // the one unconditional mapping to two code points
    } else if (c == kCapitalSigma) {
      append(out, endsWord(points, i) ? 0x3C2 : 0x3C3);
    } else {
      append(out, utf8proc_tolower(c));
    }
  }
  return out;
}

}  // namespace vorlane::platform::text
