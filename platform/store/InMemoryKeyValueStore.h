#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store/KeyValueStore.h"

namespace vorlane::platform {

// A store that lives as long as the object: for tests, and for hosts that want nothing
// kept across launches. Safe across threads.
class InMemoryKeyValueStore : public KeyValueStore {
 public:
  std::optional<std::string> bytes(std::string_view key) override;
  void setBytes(std::string_view key, std::string_view value) override;
  double doubleValue(std::string_view key) override;
  void setDouble(std::string_view key, double value) override;
  void remove(std::string_view key) override;
  void writeTogether(const std::function<void(Batch&)>& writes) override;

  // Whether `key` holds anything (bytes or a double).
  bool contains(std::string_view key) const;

 private:
  using Value = std::variant<std::string, double>;

  mutable std::mutex mutex_;
  std::map<std::string, Value, std::less<>> entries_;
};

}  // namespace vorlane::platform
