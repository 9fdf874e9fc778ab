#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/Result.h"
#include "platform/json/Json.h"

// The coding rule of the configuration records: members under their own names, matched
// exactly; keys that name no member skipped; JSON types only (no conversions); no
// defaults; the first failure ends the reading.
//
// A failure is made where it happens, with the path relative to the value being read,
// and each enclosing record puts its own key or index in front as the failure travels
// back up. So the path text costs nothing while reading succeeds.
namespace vorlane {
class VorlaneConfiguration;
}

namespace vorlane::coding {

using platform::Error;
using platform::Result;
using platform::json::ErrorCode;
using platform::json::Value;

// VorlaneConfiguration::decode() of bytes the caller gives up: read where they lie when
// their capacity has platform::json::kReadingSpareBytes to spare (else copied once), and
// freed as soon as they are read.
Result<VorlaneConfiguration> decodeConfiguration(std::string&& bytes);

// A failure of the value being read itself (an empty member path).
Error failure(ErrorCode code, std::string_view reason);
// `error`, a failure of the member `key` or element `index` of the value being read,
// seen from that value.
Error atKey(const Error& error, std::string_view key);
Error atIndex(const Error& error, std::size_t index);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// An object with room for `members` members. A full ordered_map that grows copies the
// members already in it, deeply, so records are written into objects of the right size.
inline Value objectWithRoom(std::size_t members) {
  Value json(Value::value_t::object);
  json.get_ref<Value::object_t&>().reserve(members);
  return json;
}

inline Value writeEnabledOnly(bool enabled) {
  Value json = objectWithRoom(1);
  json["enabled"] = enabled;
  return json;
}

}  // namespace vorlane::coding
