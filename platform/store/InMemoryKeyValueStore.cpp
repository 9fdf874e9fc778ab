/*
 * Keeps each key in one ordered map from key to bytes or a double, guarded by one mutex that every
 * method takes. A read of the wrong kind gives the same result as an absent key, and a write of
 * either kind replaces what the key held. writeTogether() collects a batch first and then applies
 * it under a single lock.
 */
#include "platform/store/InMemoryKeyValueStore.h"

#include <utility>

#include "platform/json/Json.h"

namespace vorlane::platform {

std::optional<std::string> InMemoryKeyValueStore::bytes(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const auto* value = std::get_if<std::string>(&it->second);
  if (!value) return std::nullopt;
  // Room for the configuration reader to read the copy where it lies, as SQLite's store gives.
  std::string copy;
  copy.reserve(value->size() + json::kReadingSpareBytes);
  copy = *value;
  return copy;
}

void InMemoryKeyValueStore::setBytes(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(key), std::string(value));
}

double InMemoryKeyValueStore::doubleValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  if (const auto* value = std::get_if<double>(&it->second)) return *value;
  return 0;
}

void InMemoryKeyValueStore::setDouble(std::string_view key, double value) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(key), value);
}

void InMemoryKeyValueStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  // Removing an absent key does nothing.
  if (auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
}

void InMemoryKeyValueStore::writeTogether(const std::function<void(Batch&)>& writes) {
  // Gathered first and applied under one lock, so a reader sees none or all of them.
  struct Gathered : Batch {
    std::vector<std::pair<std::string, Value>> writes;
    void setBytes(std::string_view key, std::string_view value) override {
      writes.emplace_back(std::string(key), std::string(value));
    }
    void setDouble(std::string_view key, double value) override { writes.emplace_back(std::string(key), value); }
  } gathered;
  // The callback runs before the lock is taken. Its writes are applied in order, so a later write
  // to a key wins: setDouble("k", 1) then setBytes("k", "x") leaves bytes.
  writes(gathered);
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : gathered.writes) entries_.insert_or_assign(std::move(key), std::move(value));
}

bool InMemoryKeyValueStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return entries_.find(key) != entries_.end();
}

}  // namespace vorlane::platform
