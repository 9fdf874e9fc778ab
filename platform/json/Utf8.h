#pragma once

#include <cstddef>
#include <string_view>

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above
// U+10FFFF.
namespace vorlane::platform::json {

// Skipped before a text is read, as the JSON reader before this one did.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the well-formed sequence that starts `text`, or 0 when there is none
// (also for an empty text).
std::size_t utf8SequenceLength(std::string_view text);

// The offset of the first byte that does not start a well-formed sequence; text.size()
// when the whole text is well formed.
std::size_t firstInvalidUtf8(std::string_view text);

}  // namespace vorlane::platform::json
