#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/Result.h"

// The JSON reader and writer with default settings, behind a layer of ours: reading
// errors are platform::Error values in kJsonErrorDomain that say what failed and where
// (the member path, such as "slots[0].sizes[1].width").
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

// Parses one JSON text; arrays and objects nested deeper than kMaxDepth are refused. An integer
// literal beyond both 64-bit integer types becomes a float: its nearest double, but never
// -2^63 itself (the next double down instead), so a float of -2^63 always comes from a
// literal with a fraction or an exponent and an integer below -2^63 never looks in range.
Result<Value> parse(std::string_view text);
// Writes compact JSON; fails (instead of throwing) on texts that are not valid UTF-8.
Result<std::string> write(const Value& value);

}  // namespace vorlane::platform::json
