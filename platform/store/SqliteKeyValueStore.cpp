#include "platform/store/SqliteKeyValueStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/json/Json.h"
#include "platform/log/SystemLog.h"
#include "platform/text/QuotedText.h"

namespace vorlane::platform {

namespace {

// A value this large has passed through as many cache pages: they are given back once it
// is read, or they would stay resident beside the copy the caller holds.
constexpr std::size_t kLargeValueBytes = std::size_t{256} << 10;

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

// The table as this store makes it; a file whose table reads otherwise is not ours.
constexpr const char* kEntriesTable =
    "entries (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID";

bool damaged(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

std::pair<unsigned long, unsigned long> fileIdentity(const struct stat& info) {
  return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Renames `from` to `to` unless something is at `to`; 0, or the error (EEXIST when taken).
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A filesystem without it: a second name, then the first one dropped.
  if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
  if (errno == EEXIST) return EEXIST;
  // Nor hard links (or a folder, which has none): looked at first, then renamed.
  if (exists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An exclusive lock on an open file for the life of the object; none for fd -1, nor when
// it is not free within `wait`: a holder that is stopped (SIGSTOP, a debugger) must not
// hang every other process.
class ExclusiveLock {
 public:
  ExclusiveLock(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (fd >= 0) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
      }
      const int error = errno;
      if ((error != EINTR && error != EWOULDBLOCK) || std::chrono::steady_clock::now() >= deadline) return;
      if (error == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~ExclusiveLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether the file is empty (SQLite makes a database of it) or starts as one does.
bool startsAsADatabase(const std::string& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return true;  // for SQLite to try, and to say why it cannot
  char head[sizeof kMagic] = {};
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return got == 0 || (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0);
}

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc));
}

bool bindKey(sqlite3_stmt* statement, std::string_view key) {
  return sqlite3_bind_text64(statement, 1, nonNull(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

}  // namespace

SqliteKeyValueStore::SqliteKeyValueStore(std::string path, std::chrono::milliseconds busyWait)
    : path_(std::move(path)), busyWait_(busyWait) {
  std::lock_guard lock(mutex_);
  openLocked();
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
  std::lock_guard lock(mutex_);
  closeLocked();
  if (lockFd_ >= 0) close(lockFd_);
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

int SqliteKeyValueStore::lockFileLocked() {
  // Kept open, and never removed: a lock file made anew could be locked twice at once.
  if (lockFd_ < 0)
    lockFd_ = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  return lockFd_;
}

bool SqliteKeyValueStore::movedLocked() {
  int moved = 0;
  return db_ != nullptr && sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
         moved != 0;
}

bool SqliteKeyValueStore::openLocked(bool damagedFile) {
  // Another store moved the file aside and made a fresh one at the path: what this
  // connection wrote would go into the moved file, seen by no one else. Not looked at inside
  // a transaction, whose writes would be split between two files.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) != 0 && movedLocked()) dropConnectionLocked();
  if (db_ != nullptr) return true;
  std::string failure;
  Opening opening = Opening::notAStore;
  {
    // Processes opening one store at once take turns, so that only the first moves a file
    // that is not a store aside, and the others open the fresh store it made. Without a
    // lock file (no folder yet, or one that cannot be written) opening goes on alone.
    ExclusiveLock turn(lockFileLocked(), busyWait_);
    if (!damagedFile) opening = tryOpenLocked(failure);
    // Once only: a file that is still not ours after that is left to the next call.
    if (opening == Opening::notAStore) opening = moveAsideLocked() ? tryOpenLocked(failure) : Opening::failed;
  }
  if (opening == Opening::ready) {
    reported_ = false;
    return true;
  }
  closeLocked();
  if (failure.empty() && opening == Opening::notAStore) failure = "it is still not a store after moving it aside";
  if (!failure.empty()) reportLocked("Key-value store " + escapedControls(path_) + " cannot be opened: " + failure);
  return false;
}

SqliteKeyValueStore::Opening SqliteKeyValueStore::tryOpenLocked(std::string& failure) {
  failure.clear();
  struct stat info {};
  // Known at a glance: SQLite is not let near it, since it would rewrite its journal files
  // or, through a link, a file elsewhere. (SQLITE_OPEN_NOFOLLOW would also refuse a link
  // among the folders above the store, as a home folder may be.)
  if (lstat(path_.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || !startsAsADatabase(path_))) {
    opened_ = fileIdentity(info);
    return Opening::notAStore;
  }
  // The store's own mutex serialises use of the connection.
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // The path's own identity, as moving aside sees it: a link is moved, not its target.
  if (rc == SQLITE_OK && lstat(path_.c_str(), &info) == 0) opened_ = fileIdentity(info);
  // Waits for writers in other processes instead of failing at once.
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db_, static_cast<int>(busyWait_.count()));
  if (rc == SQLITE_OK) {
    // Looked at before anything is written, so a file that is not ours is moved as it was.
    // Ours holds our table and nothing else, or nothing yet (an empty file, or a database
    // made but not given its table). SQLite keeps the statement as "CREATE TABLE " and the
    // rest as written.
    sqlite3_stmt* schema = nullptr;
    rc = sqlite3_prepare_v2(
        db_, "SELECT count(*) = total(type = 'table' AND name = 'entries' AND sql = ?1) FROM sqlite_master", -1,
        &schema, nullptr);
    const std::string expected = std::string("CREATE TABLE ") + kEntriesTable;
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(schema, 1, expected.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(schema);
    const bool other = rc == SQLITE_ROW && sqlite3_column_int(schema, 0) != 1;
    sqlite3_finalize(schema);
    if (other) return Opening::notAStore;
    if (rc == SQLITE_ROW) rc = SQLITE_OK;
  }
  // Switching to WAL does not wait on the busy handler: a connection that finds the file
  // in use tries again for as long as it would wait for a lock.
  for (const auto deadline = std::chrono::steady_clock::now() + busyWait_; rc == SQLITE_OK;) {
    rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) break;
    rc = SQLITE_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  const std::string create = std::string("CREATE TABLE IF NOT EXISTS ") + kEntriesTable;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, "SELECT kind, value FROM entries WHERE key = ?1", -1, &select_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_,
                            "INSERT INTO entries (key, kind, value) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                            -1, &upsert_, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, "DELETE FROM entries WHERE key = ?1", -1, &delete_, nullptr);
  if (rc == SQLITE_OK) return Opening::ready;
  if (damaged(rc)) return Opening::notAStore;
  failure = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  return Opening::failed;
}

void SqliteKeyValueStore::closeLocked() {
  for (sqlite3_stmt** statement : {&select_, &upsert_, &delete_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteKeyValueStore::dropConnectionLocked() {
  // Its journal goes with it as it is, not played into the damaged file on closing.
  if (db_ != nullptr) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  closeLocked();
}

void SqliteKeyValueStore::checkDamageLocked(int rc) {
  if (!damaged(rc)) return;
  // Closed before waiting for the other processes: one of them may be waiting on its locks.
  dropConnectionLocked();
  openLocked(true);
}

bool SqliteKeyValueStore::moveAsideLocked() {
  dropConnectionLocked();
  struct stat info {};
  const auto opened = std::exchange(opened_, std::nullopt);
  // Gone, or already replaced by another process's fresh store: nothing of ours to move.
  if (lstat(path_.c_str(), &info) != 0 || (opened && *opened != fileIdentity(info))) return true;
  const std::string base = path_ + ".corrupt-" + utcStamp();
  std::string target = base;
  int error = 0;
  // Never over another file moved aside, nor beside companions not its own.
  for (int n = 2;; target = base + "-" + std::to_string(n++)) {
    bool taken = exists(target);
    for (const char* companion : kCompanions) taken = taken || exists(target + companion);
    if (!taken && (error = renameWithoutReplacing(path_, target)) != EEXIST) break;
  }
  if (error != 0) {
    reportLocked("Key-value store " + escapedControls(path_) +
                 " cannot be read and cannot be moved aside: " + std::strerror(error));
    return false;
  }
  // Left beside a fresh store, an old journal would be played into it; one that cannot go
  // with its file is removed (the moved file keeps what it had, short of that journal).
  for (const char* companion : kCompanions)
    if (exists(path_ + companion) && renameWithoutReplacing(path_ + companion, target + companion) != 0)
      unlink((path_ + companion).c_str());
  writeLogLine(LogLevel::Warning, "Key-value store " + escapedControls(path_) + " could not be read; moved it to " +
                                      escapedControls(target) + " and started a fresh one");
  return true;
}

void SqliteKeyValueStore::reportLocked(const std::string& line) {
  if (std::exchange(reported_, true)) return;
  writeLogLine(LogLevel::Error, line);
}

std::optional<std::string> SqliteKeyValueStore::readLocked(std::string_view key, Kind kind) {
  if (!openLocked()) return std::nullopt;
  std::optional<std::string> value;
  int rc = bindKey(select_, key) ? sqlite3_step(select_) : SQLITE_MISUSE;
  if (rc == SQLITE_ROW && sqlite3_column_int(select_, 0) == static_cast<int>(kind)) {
    const void* data = sqlite3_column_blob(select_, 1);
    int size = sqlite3_column_bytes(select_, 1);
    // With room to spare, the configuration reader reads the bytes where they lie.
    value.emplace();
    value->reserve(static_cast<std::size_t>(size) + json::kReadingSpareBytes);
    if (data != nullptr) value->assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  checkDamageLocked(rc);
  if (value && value->size() >= kLargeValueBytes && db_ != nullptr) sqlite3_db_release_memory(db_);
  return value;
}

bool SqliteKeyValueStore::writeLocked(std::string_view key, Kind kind, std::string_view value) {
  if (!openLocked()) return false;
  int rc = SQLITE_MISUSE;
  // Bound where it lies, not copied: the bindings are cleared below, before `value` can go.
  if (bindKey(upsert_, key) &&
      sqlite3_bind_int(upsert_, 2, static_cast<int>(kind)) == SQLITE_OK &&
      sqlite3_bind_blob64(upsert_, 3, nonNull(value), value.size(), SQLITE_STATIC) == SQLITE_OK)
    rc = sqlite3_step(upsert_);  // a failed write is dropped; the transaction leaves the file whole
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  checkDamageLocked(rc);
  return rc == SQLITE_DONE;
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
  int rc = bindKey(delete_, key) ? sqlite3_step(delete_) : SQLITE_MISUSE;
  sqlite3_reset(delete_);
  sqlite3_clear_bindings(delete_);
  checkDamageLocked(rc);
}

void SqliteKeyValueStore::writeTogether(const std::function<void(Batch&)>& writes) {
  std::lock_guard lock(mutex_);
  if (!openLocked()) return;
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    checkDamageLocked(rc);
    return;
  }
  // Each write goes straight into the open transaction, in the order it is made; after
  // one fails (or the file was found damaged and replaced) the rest are not made.
  struct InTransaction : Batch {
    SqliteKeyValueStore& store;
    bool ok = true;
    explicit InTransaction(SqliteKeyValueStore& s) : store(s) {}
    void setBytes(std::string_view key, std::string_view value) override {
      ok = ok && store.writeLocked(key, Kind::bytes, value);
    }
    void setDouble(std::string_view key, double value) override {
      ok = ok && store.writeLocked(key, Kind::number, encodeDouble(value));
    }
  } batch(*this);
  // Whatever way this ends short of a commit, the transaction is rolled back.
  struct RollBack {
    sqlite3*& db;
    ~RollBack() {
      if (db != nullptr && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  } rollBack{db_};
  writes(batch);
  if (batch.ok && db_ != nullptr) checkDamageLocked(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
}

}  // namespace vorlane::platform
