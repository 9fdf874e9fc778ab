#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers judged on their digits, never through the C library's locale-bound readers: a
// process whose locale writes "1,5" reads every number as one in the C locale does.
namespace vorlane::platform::json {

// nullptr when `literal` is a number as RFC 8259 writes it; otherwise what is wrong with
// it ("a leading zero", ...).
const char* numberLiteralFault(std::string_view literal);

// The value of a JSON number literal when it is exactly a whole number within the
// signed 64-bit range ("50", "50.0", "5e1", "-0"), judged on its digits rather than on
// the nearest double.
std::optional<std::int64_t> exactWholeNumber(std::string_view literal);

// Whether a JSON number literal is a whole number, of any size ("1e30" is, "1e-400" and
// "0.5" are not).
bool isWholeNumber(std::string_view literal);

// Whether a JSON number literal reads as a finite double: far beyond the double range is
// an overflow, which the reader refuses; far below it reads as zero.
bool readsAsFiniteDouble(std::string_view literal);

}  // namespace vorlane::platform::json
