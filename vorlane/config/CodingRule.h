#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
namespace vorlane::coding {

using platform::Error;
using platform::Result;
using platform::json::ErrorCode;
using platform::json::Value;

// A failure of the value being read itself (an empty member path).
Error failure(ErrorCode code, std::string_view reason);
// "expected <expected> but found <what `found` is>", null giving valueNotFound.
Error unexpected(std::string_view expected, const Value& found);
// `error`, a failure of the member `key` or element `index` of the value being read,
// seen from that value.
Error atKey(const Error& error, std::string_view key);
Error atIndex(const Error& error, std::size_t index);

// Set when `json` is not an object.
std::optional<Error> expectObject(const Value& json);

// The member `key` of `json`, which must be an object, or nullptr.
inline const Value* member(const Value& json, std::string_view key) {
  // Records have a handful of members; a scan beats building a key for find().
  for (const auto& [name, value] : json.get_ref<const Value::object_t&>()) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<std::int64_t> wholeNumber(const Value& json);
Error notAWholeNumber(const Value& json);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// One value of type T: a member's or a list element's.
template <class T>
Result<T> read(const Value& json) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) return unexpected("a boolean", json);
    return json.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (auto number = wholeNumber(json)) return *number;
    return notAWholeNumber(json);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) return unexpected("a string", json);
    return json.get_ref<const std::string&>();
  } else if constexpr (IsVector<T>::value) {
    if (!json.is_array()) return unexpected("an array", json);
    T list;
    list.reserve(json.size());
    std::size_t index = 0;
    for (const auto& element : json) {
      auto item = read<typename T::value_type>(element);
      if (!item) return atIndex(item.error(), index);
      list.push_back(std::move(item).value());
      ++index;
    }
    return list;
  } else if constexpr (IsSharedPtr<T>::value) {
    return T::element_type::fromJson(json);
  } else {
    return T::fromJson(json);
  }
}

// A required member of the object `json`: missing, null or of another type fails.
// The members of a record are read in member order, so the first failure is the first
// member's that fails, wherever it stands in the text.
template <class T>
Result<T> requiredMember(const Value& json, std::string_view key) {
  const Value* value = member(json, key);
  if (value == nullptr) {
    return atKey(failure(ErrorCode::keyNotFound, "the required member is missing"), key);
  }
  auto result = read<T>(*value);
  if (!result) return atKey(result.error(), key);
  return result;
}

// An optional member: missing or null is absent; of another type fails.
template <class T>
Result<std::optional<T>> optionalMember(const Value& json, std::string_view key) {
  const Value* value = member(json, key);
  if (value == nullptr || value->is_null()) return std::optional<T>();
  auto result = read<T>(*value);
  if (!result) return atKey(result.error(), key);
  return std::optional<T>(std::move(result).value());
}

}  // namespace vorlane::coding

namespace vorlane::coding {

// A section whose only member is the required bool "enabled" (Meta, InMobi).
template <class Section>
Result<Section> readEnabledOnly(const Value& json) {
  if (auto error = expectObject(json)) return *std::move(error);
  auto enabled = requiredMember<bool>(json, "enabled");
  if (!enabled) return enabled.error();
  return Section(enabled.value());
}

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
