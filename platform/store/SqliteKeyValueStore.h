#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vorlane::platform {

// The app's key-value store in one SQLite file. Every write is its own transaction,
// journalled ahead (WAL) and synced before it returns, so a crash leaves the previous
// value or the new one. Other processes and other stores on the same file wait for each
// other's writes instead of failing.
//
// SQLite errors never reach the caller: a read that fails gives none (or 0), a write
// that fails is dropped. A file that cannot be opened is tried again on the next call.
class SqliteKeyValueStore : public KeyValueStore {
 public:
  explicit SqliteKeyValueStore(std::string path);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  // $XDG_STATE_HOME/<appName>/store.sqlite3, or ~/.local/state/<appName>/store.sqlite3;
  // creates the folders (owner only). `appName` is one path component: slashes become
  // '_', and an empty name, "." or ".." becomes "app".
  static std::string defaultPath(std::string_view appName);

  const std::string& path() const { return path_; }
  // Whether the file is open (opening it on this call if it was not).
  bool isOpen();

  std::optional<std::string> bytes(std::string_view key) override;
  void setBytes(std::string_view key, std::string_view value) override;
  double doubleValue(std::string_view key) override;
  void setDouble(std::string_view key, double value) override;
  void remove(std::string_view key) override;

 private:
  enum class Kind : int { bytes = 1, number = 2 };

  bool openLocked();
  void closeLocked();
  std::optional<std::string> readLocked(std::string_view key, Kind kind);
  void writeLocked(std::string_view key, Kind kind, std::string_view value);

  const std::string path_;
  std::mutex mutex_;  // one statement at a time on the connection
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

}  // namespace vorlane::platform
