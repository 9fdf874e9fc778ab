#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/store/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vorlane::platform {

// The app's key-value store in one SQLite file. Every write, and every batch of
// writeTogether(), is one transaction, journalled ahead (WAL) and synced once before it
// returns, so a crash leaves the previous values or the new ones. Other processes and other
// stores on the same file wait for each other instead of failing, also when they create or
// heal the file at once: they take turns on a lock file beside it, "<path>.lock". A
// store whose file another one moved aside follows the path to the fresh store.
//
// SQLite errors never reach the caller: a read that fails gives none (or 0), a write
// that fails is dropped. A file that cannot be opened is tried again on the next call,
// and the first failure in a row is written to the system log. Something at the path
// that is not a store of this layout (another file, a damaged one, a database with other
// tables, a folder, a link) is moved aside as "<path>.corrupt-<UTC time>", with its -wal,
// -shm and -journal files (removed if they cannot go with it), never over another file,
// and a fresh store takes its place; one warning line names where it went. Nothing is
// written through a link. An empty file, or a database without tables, is taken as a new
// store. Damage found later, on a read or a write, is handled the same way, and that
// call fails.
class SqliteKeyValueStore : public KeyValueStore {
 public:
  // How long a call waits for other connections, and for its turn on the lock file, before
  // it fails (or, for the lock file, goes on without its turn).
  static constexpr std::chrono::milliseconds kBusyWait{10'000};

  explicit SqliteKeyValueStore(std::string path, std::chrono::milliseconds busyWait = kBusyWait);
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
  void writeTogether(const std::function<void(Batch&)>& writes) override;

 private:
  enum class Kind : int { bytes = 1, number = 2 };
  enum class Opening { ready, notAStore, failed };

  // The file "<path>.lock", opened once; -1 when it cannot be.
  int lockFileLocked();
  // Whether the file the connection has open is no longer the one at the path.
  bool movedLocked();
  // With `damagedFile`, the file the connection had open is moved aside first.
  bool openLocked(bool damagedFile = false);
  Opening tryOpenLocked(std::string& failure);
  void closeLocked();
  // Closes the connection without playing its journal into the file.
  void dropConnectionLocked();
  // A result that shows the file damaged moves it aside and opens a fresh store.
  void checkDamageLocked(int rc);
  bool moveAsideLocked();
  void reportLocked(const std::string& line);
  std::optional<std::string> readLocked(std::string_view key, Kind kind);
  bool writeLocked(std::string_view key, Kind kind, std::string_view value);

  const std::string path_;
  const std::chrono::milliseconds busyWait_;
  std::mutex mutex_;  // one statement at a time on the connection
  bool reported_ = false;  // a failure to open has been logged since the last success
  // The file the connection opened (device, inode): another process may already have
  // put a fresh store in place of a damaged one, which must not be moved in turn.
  std::optional<std::pair<unsigned long, unsigned long>> opened_;
  int lockFd_ = -1;  // taken by processes opening, checking or healing the file, in turn
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

}  // namespace vorlane::platform
