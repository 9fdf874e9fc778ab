#include "vorlane/config/CodingRule.h"

#include <cmath>

namespace vorlane::coding {

namespace {

constexpr std::string_view kCannotRead = "Cannot read ";
constexpr std::string_view kTopLevel = "the top-level value";

std::string describedPlace(std::string_view path) {
  return std::string(kCannotRead) + std::string(path.empty() ? kTopLevel : path) + ": ";
}

const std::string* codingPath(const Error& error) {
  for (const auto& [key, value] : error.userInfo) {
    if (key == "codingPath") return &value;
  }
  return nullptr;
}

// The same failure one level further out: the description is rebuilt around the
// longer path, the reason after the place kept as it was.
Error withPath(const Error& error, std::string path) {
  Error result = error;
  std::string reason = error.localizedDescription;
  if (const std::string* old = codingPath(error)) {
    const std::string oldPlace = describedPlace(*old);
    if (reason.starts_with(oldPlace)) reason.erase(0, oldPlace.size());
  }
  result.localizedDescription = describedPlace(path) + reason;
  for (auto& [key, value] : result.userInfo) {
    if (key == "codingPath") {
      value = std::move(path);
      return result;
    }
  }
  result.userInfo.emplace_back("codingPath", std::move(path));
  return result;
}

std::string_view oldPath(const Error& error) {
  const std::string* path = codingPath(error);
  return path ? std::string_view(*path) : std::string_view();
}

std::string_view kindOf(const Value& json) {
  switch (json.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "an array";
    case Value::value_t::object: return "an object";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "a number";
    default: return "a value of no JSON type";
  }
}

}  // namespace

Error failure(ErrorCode code, std::string_view reason) {
  Error error{platform::json::kJsonErrorDomain, static_cast<long>(code),
              describedPlace("") + std::string(reason) + ".", {}};
  error.userInfo.emplace_back("codingPath", "");
  return error;
}

Error unexpected(std::string_view expected, const Value& found) {
  const auto code = found.is_null() ? ErrorCode::valueNotFound : ErrorCode::typeMismatch;
  return failure(code, "expected " + std::string(expected) + " but found " +
                           std::string(kindOf(found)));
}

Error atKey(const Error& error, std::string_view key) {
  const std::string_view inner = oldPath(error);
  std::string path(key);
  if (!inner.empty() && inner.front() != '[') path += '.';
  path += inner;
  return withPath(error, std::move(path));
}

Error atIndex(const Error& error, std::size_t index) {
  const std::string_view inner = oldPath(error);
  std::string path = '[' + std::to_string(index) + ']';
  if (!inner.empty() && inner.front() != '[') path += '.';
  path += inner;
  return withPath(error, std::move(path));
}

std::optional<Error> expectObject(const Value& json) {
  if (json.is_object()) return std::nullopt;
  return unexpected("an object", json);
}

std::optional<std::int64_t> wholeNumber(const Value& json) {
  switch (json.type()) {
    case Value::value_t::number_integer:
      return json.get<std::int64_t>();
    case Value::value_t::number_unsigned: {
      const auto value = json.get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(value);
    }
    case Value::value_t::number_float: {
      // json::parse already turned every literal that is exactly a whole number in
      // range ("50.0") into an integer, and keeps every other literal off such doubles;
      // a whole double here comes from a value built in code, and counts.
      const double value = json.get<double>();
      if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
      if (value < -0x1p63 || value >= 0x1p63) return std::nullopt;
      return static_cast<std::int64_t>(value);
    }
    default:
      return std::nullopt;
  }
}

Error notAWholeNumber(const Value& json) {
  if (!json.is_number()) return unexpected("an integer", json);
  // A leaf, so dump() is cheap and cannot recurse.
  const std::string text = json.dump();
  if (json.is_number_float() && std::trunc(json.get<double>()) != json.get<double>()) {
    return failure(ErrorCode::typeMismatch, "expected an integer but found " + text);
  }
  return failure(ErrorCode::typeMismatch,
                 "expected an integer within the signed 64-bit range but found " + text);
}

}  // namespace vorlane::coding
