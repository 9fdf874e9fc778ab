#pragma once

#include <cstddef>
#include <string>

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

// Writes compact JSON; fails (instead of throwing) on texts that are not valid UTF-8.
Result<std::string> write(const Value& value);

}  // namespace vorlane::platform::json
