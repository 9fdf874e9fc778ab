#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Result.h"

// The JSON writer with default settings, and what the reader (OnDemand.h) and the writer
// share: reading errors are platform::Error values in kJsonErrorDomain that say what
// failed and where (the member path, such as "slots[0].sizes[1].width"). Only the
// declaration of nlohmann's types, so that the records' public headers stay light.
namespace vorlane::platform::json {

// Objects keep their keys in insertion order, so records are written in member order.
using Value = nlohmann::ordered_json;

inline constexpr const char* kJsonErrorDomain = "JSONReader";

// Error codes of kJsonErrorDomain.
enum class ErrorCode : long {
  dataCorrupted = 1,  // not JSON at all, or not valid UTF-8
  keyNotFound = 2,    // a required member is missing
  valueNotFound = 3,  // a required member is null
  typeMismatch = 4,   // a member of another JSON type (or an integer out of range)
};

// Far above the configuration document's own depth (six), and above any auction answer's;
// deeper input is refused as not JSON rather than read.
inline constexpr std::size_t kMaxDepth = 256;

// Spare capacity past the end of a text that lets the reader read it where it lies
// (a bracket each side and simdjson's padding) instead of copying it.
inline constexpr std::size_t kReadingSpareBytes = 2 + 64;

// Writes compact JSON; fails (instead of throwing) on texts that are not valid UTF-8.
Result<std::string> write(const Value& value);

enum class InvalidUtf8 {
  stop,     // at the first byte that does not start well-formed UTF-8
  replace,  // write U+FFFD for each such byte and go on
};
// Appends `text` as a JSON string, as write() does. Returns the offset of the byte it
// stopped at, or npos when all of it was written.
std::size_t writeString(std::string_view text, std::string& out, InvalidUtf8 invalid);

}  // namespace vorlane::platform::json
