#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlane::platform::json {

// The value of a JSON number literal when it is exactly a whole number within the
// signed 64-bit range ("50", "50.0", "5e1", "-0"), judged on its digits rather than on
// the nearest double.
std::optional<std::int64_t> exactWholeNumber(std::string_view literal);

// Whether a JSON number literal reads as a finite double: far beyond the double range is
// an overflow, which the reader refuses.
bool readsAsFiniteDouble(std::string_view literal);

}  // namespace vorlane::platform::json
