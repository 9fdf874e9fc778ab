#include "platform/store/SqliteKeyValueStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vorlane::platform {

namespace {

// SQLite binds a null pointer as NULL, and an empty string_view may carry one.
const char* nonNull(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }

// Doubles are kept as their 8 bytes (little-endian), so NaN and -0 read back as written.
std::string encodeDouble(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return out;
}

double decodeDouble(const std::string& bytes) {
  if (bytes.size() != 8) return 0;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return std::bit_cast<double>(bits);
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

// mkdir -p with mode 0700 for the folders it creates.
void makeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

bool bindKey(sqlite3_stmt* statement, std::string_view key) {
  return sqlite3_bind_text64(statement, 1, nonNull(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

}  // namespace

SqliteKeyValueStore::SqliteKeyValueStore(std::string path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  openLocked();
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
  std::lock_guard lock(mutex_);
  closeLocked();
}

std::string SqliteKeyValueStore::defaultPath(std::string_view appName) {
  std::string name(appName);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "app";

  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    base = state;
  else
    base = homeFolder() + "/.local/state";
  std::string folder = base + "/" + name;
  makeFolders(folder);
  return folder + "/store.sqlite3";
}

bool SqliteKeyValueStore::isOpen() {
  std::lock_guard lock(mutex_);
  return openLocked();
}

bool SqliteKeyValueStore::openLocked() {
  if (db_ != nullptr) return true;
  // The store's own mutex serialises use of the connection.
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    closeLocked();
    return false;
  }
  // Waits for writers in other processes instead of failing at once.
  sqlite3_busy_timeout(db_, 10'000);
  bool ready =
      sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db_,
                   "CREATE TABLE IF NOT EXISTS entries ("
                   "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL"
                   ") WITHOUT ROWID",
                   nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db_, "SELECT kind, value FROM entries WHERE key = ?1", -1, &select_, nullptr) ==
          SQLITE_OK &&
      sqlite3_prepare_v2(db_,
                         "INSERT INTO entries (key, kind, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                         -1, &upsert_, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db_, "DELETE FROM entries WHERE key = ?1", -1, &delete_, nullptr) == SQLITE_OK;
  if (!ready) closeLocked();
  return ready;
}

void SqliteKeyValueStore::closeLocked() {
  for (sqlite3_stmt** statement : {&select_, &upsert_, &delete_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

std::optional<std::string> SqliteKeyValueStore::readLocked(std::string_view key, Kind kind) {
  if (!openLocked()) return std::nullopt;
  std::optional<std::string> value;
  if (bindKey(select_, key) &&
      sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_int(select_, 0) == static_cast<int>(kind)) {
    const void* data = sqlite3_column_blob(select_, 1);
    int size = sqlite3_column_bytes(select_, 1);
    value = data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return value;
}

void SqliteKeyValueStore::writeLocked(std::string_view key, Kind kind, std::string_view value) {
  if (!openLocked()) return;
  if (bindKey(upsert_, key) &&
      sqlite3_bind_int(upsert_, 2, static_cast<int>(kind)) == SQLITE_OK &&
      sqlite3_bind_blob64(upsert_, 3, nonNull(value), value.size(), SQLITE_TRANSIENT) == SQLITE_OK)
    sqlite3_step(upsert_);  // a failed write is dropped; the transaction leaves the file whole
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
}

std::optional<std::string> SqliteKeyValueStore::bytes(std::string_view key) {
  std::lock_guard lock(mutex_);
  return readLocked(key, Kind::bytes);
}

void SqliteKeyValueStore::setBytes(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  writeLocked(key, Kind::bytes, value);
}

double SqliteKeyValueStore::doubleValue(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto stored = readLocked(key, Kind::number);
  return stored ? decodeDouble(*stored) : 0;
}

void SqliteKeyValueStore::setDouble(std::string_view key, double value) {
  std::lock_guard lock(mutex_);
  writeLocked(key, Kind::number, encodeDouble(value));
}

void SqliteKeyValueStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!openLocked()) return;
  if (bindKey(delete_, key))
    sqlite3_step(delete_);
  sqlite3_reset(delete_);
  sqlite3_clear_bindings(delete_);
}

}  // namespace vorlane::platform
