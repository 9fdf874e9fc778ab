/*
 * Builds configuration-reading failures whose description and "codingPath" entry name where
 * reading stopped. failure() starts at the value itself, and atKey() and atIndex() put one step in
 * front as the error passes each enclosing record.
 */
#include "vorlane/config/CodingRule.h"

#include <string>
#include <utility>

namespace vorlane::coding {

namespace {

constexpr std::string_view kCannotRead = "Cannot read ";
constexpr std::string_view kTopLevel = "the top-level value";

std::string describedPlace(std::string_view path) {
  // An empty path names the top-level value, and "slots[2]" gives "Cannot read slots[2]: ".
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
    // The old place is stripped only while the description still starts with it; otherwise the
    // whole text stays as the reason.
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

}  // namespace

Error failure(ErrorCode code, std::string_view reason) {
  Error error{platform::json::kJsonErrorDomain, static_cast<long>(code),
              describedPlace("") + std::string(reason) + ".", {}};
  error.userInfo.emplace_back("codingPath", "");
  return error;
}

Error atKey(const Error& error, std::string_view key) {
  const std::string_view inner = oldPath(error);
  std::string path(key);
  // No dot goes before an index step: inner "width" gives "sizes.width", inner "[0].width" gives
  // "sizes[0].width".
  if (!inner.empty() && inner.front() != '[') path += '.';
  path += inner;
  return withPath(error, std::move(path));
}

Error atIndex(const Error& error, std::size_t index) {
  const std::string_view inner = oldPath(error);
  // failure(code, "not a number") passed through atKey "width", atIndex 2 and atKey "sizes" ends
  // as "Cannot read sizes[2].width: not a number."
  std::string path = '[' + std::to_string(index) + ']';
  if (!inner.empty() && inner.front() != '[') path += '.';
  path += inner;
  return withPath(error, std::move(path));
}

}  // namespace vorlane::coding
