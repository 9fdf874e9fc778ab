#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where a text that is not JSON goes wrong. The reader (OnDemand.h) asks only once it
// has refused a text: this second scan is slower than simdjson's, and costs a text that
// reads well nothing.
namespace vorlane::platform::json {

struct TextFault {
  std::size_t offset = 0;  // of the byte at fault, in the text as given
  std::size_t line = 1;    // counted from 1, at each line feed
  std::size_t column = 1;  // characters from the line's start, counted from 1; a byte order mark not counted
  std::string reason;      // what is wrong: "a trailing comma before ']'", ...

  // "<reason> at line L, column C (byte offset O)"
  std::string describe() const;
};

// The first fault of `text` as the reader judges texts: RFC 8259 JSON, one value, a byte
// order mark skipped, well-formed UTF-8, nesting up to kMaxDepth, numbers within the
// doubles' range. nullopt when it has none.
std::optional<TextFault> findFault(std::string_view text);

// The same for the `rest` of a text after its byte order mark of `markBytes` bytes, which
// the caller took off before reading: offsets count the mark, columns do not.
std::optional<TextFault> findFaultPastByteOrderMark(std::string_view rest, std::size_t markBytes);

}  // namespace vorlane::platform::json
