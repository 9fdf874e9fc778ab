#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/log/SystemLog.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/CapturingLog.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TemporaryFolder.h"

namespace vorlane::platform {
namespace {

using testing::TemporaryFolder;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(SqliteKeyValueStore, ANewLaunchAndAnotherConnectionReadWhatWasWritten) {
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  {
    SqliteKeyValueStore first(path);
    first.setBytes("cached_config", "{\"enabled\":false}");
    first.setDouble("cached_config_timestamp", 1'800'000'000.25);
    SqliteKeyValueStore meanwhile(path);  // another process, as it were, while the first is open
    EXPECT_EQ(meanwhile.bytes("cached_config"), "{\"enabled\":false}");
    meanwhile.remove("cached_config");
    EXPECT_EQ(first.bytes("cached_config"), std::nullopt);
    first.setBytes("cached_config", "{\"enabled\":true}");
  }
  SqliteKeyValueStore next(path);
  EXPECT_EQ(next.bytes("cached_config"), "{\"enabled\":true}");
  EXPECT_EQ(next.doubleValue("cached_config_timestamp"), 1'800'000'000.25);
}

// After a large value the store gives its cache back; what it reads next is unharmed.
TEST(SqliteKeyValueStore, ReadsOnWholeAfterHandingOutALargeValue) {
  TemporaryFolder folder;
  SqliteKeyValueStore store(folder.path("store.sqlite3"));
  std::string large(3 << 20, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i / 4096 % 26);
  store.setBytes("cached_config", large);
  store.setDouble("cached_config_timestamp", 2.5);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(store.bytes("cached_config"), large);
    EXPECT_EQ(store.doubleValue("cached_config_timestamp"), 2.5);
  }
  store.setBytes("cached_config", "{}");
  EXPECT_EQ(store.bytes("cached_config"), "{}");
}

TEST(SqliteKeyValueStore, ConnectionsWritingTheSameFileAtOnceWaitForEachOther) {
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  constexpr int kConnections = 3;
  constexpr int kKeys = 30;
  std::vector<std::thread> writers;
  for (int c = 0; c < kConnections; ++c)
    writers.emplace_back([&, c] {
      SqliteKeyValueStore store(path);  // a connection of its own, as another process has
      for (int k = 0; k < kKeys; ++k) store.setDouble(std::to_string(c) + "/" + std::to_string(k), k + 1);
    });
  for (auto& writer : writers) writer.join();
  SqliteKeyValueStore reader(path);
  for (int c = 0; c < kConnections; ++c)
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(reader.doubleValue(std::to_string(c) + "/" + std::to_string(k)), k + 1) << c << "/" << k;
}

// Installs a capturing system log for the life of the object.
struct LogCapture {
  LogCapture() { Services::setSystemLog(log); }
  ~LogCapture() { Services::setSystemLog(nullptr); }
  std::vector<testing::CapturingLog::Entry> entries(LogLevel level) const {
    std::vector<testing::CapturingLog::Entry> out;
    for (auto& entry : log->entries())
      if (entry.level == level) out.push_back(entry);
    return out;
  }
  std::shared_ptr<testing::CapturingLog> log = std::make_shared<testing::CapturingLog>();
};

// What the folder holds that was moved aside from `path`, without its companions.
std::vector<std::string> movedAside(const std::string& path) {
  const std::filesystem::path store(path);
  const std::string prefix = store.filename().string() + ".corrupt-";
  std::vector<std::string> moved;
  for (const auto& entry : std::filesystem::directory_iterator(store.parent_path())) {
    const auto name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm")) moved.push_back(entry.path());
  }
  return moved;
}

void runSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Makes a folder unwritable for the life of the object: by its mode, or where that does
// not bind (a test run as root), by the immutable flag.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string folder) : folder_(std::move(folder)) {
    chmod(folder_.c_str(), 0500);
    if (!writable()) return;
    fd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
  }
  ~UnwritableFolder() { release(); }
  void release() {
    if (fd_ >= 0) {
      int flags = 0;
      if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      close(fd_);
      fd_ = -1;
    }
    chmod(folder_.c_str(), 0700);
  }
  bool writable() const {
    const auto probe = folder_ + "/probe";
    if (mkdir(probe.c_str(), 0700) != 0) return false;
    rmdir(probe.c_str());
    return true;
  }

 private:
  std::string folder_;
  int fd_ = -1;
};

TEST(SqliteKeyValueStore, AFileThatCannotBeOpenedReadsAsEmptyUntilItCanBeAndSaysSoOnce) {
  LogCapture capture;
  TemporaryFolder folder;
  const auto path = folder.path("later/store.sqlite3");
  SqliteKeyValueStore store(path);
  EXPECT_FALSE(store.isOpen());
  store.setBytes("key", "dropped");
  store.setDouble("number", 1);
  store.remove("key");
  bool ran = false;
  store.writeTogether([&](KeyValueStore::Batch&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(store.bytes("key"), std::nullopt);
  EXPECT_EQ(store.doubleValue("number"), 0);
  const auto errors = capture.entries(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].line.find(path), std::string::npos) << errors[0].line;
  EXPECT_TRUE(capture.entries(LogLevel::Warning).empty());  // nothing was there to move

  ASSERT_EQ(mkdir(folder.path("later").c_str(), 0700), 0);
  store.setBytes("key", "kept");
  EXPECT_TRUE(store.isOpen());
  EXPECT_EQ(SqliteKeyValueStore(path).bytes("key"), "kept");
  EXPECT_EQ(capture.log->entries().size(), 1u);
}

// What a case leaves at a store's path before the store opens it.
struct PathCase {
  const char* name;
  std::function<void(const std::string& path)> make;
};

// Runs `check` on each case's path, made in a fresh folder, with the log captured.
template <std::size_t N>
void forEachPathCase(const PathCase (&cases)[N],
                     const std::function<void(const PathCase&, const std::string& path, LogCapture&)>& check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    TemporaryFolder folder;
    const auto path = folder.path("store.sqlite3");
    c.make(path);
    check(c, path, capture);
  }
}

TEST(SqliteKeyValueStore, WhatIsNotAStoreOfOursIsMovedAsideAndAFreshStoreTakesItsPlace) {
  const std::string big(300'000, 'b');
  const PathCase cases[] = {
      {"garbage bytes, with journal files",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << std::string(8192, '\x5a');
         std::ofstream(path + "-wal", std::ios::binary) << "wal";
         std::ofstream(path + "-shm", std::ios::binary) << "shm";
       }},
      {"a truncated file",
       [&](const std::string& path) {
         { SqliteKeyValueStore(path).setBytes("key", big); }
         ASSERT_EQ(truncate(path.c_str(), std::filesystem::file_size(path) / 3), 0);
       }},
      {"an overwritten header",
       [&](const std::string& path) {
         { SqliteKeyValueStore(path).setBytes("key", "old"); }
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file << std::string(100, '\x5a');
       }},
      {"an older table layout",
       [](const std::string& path) {
         runSql(path, "CREATE TABLE entries (key TEXT PRIMARY KEY, value BLOB); INSERT INTO entries VALUES ('key', 'x')");
       }},
      {"an index in the table's name",
       [](const std::string& path) { runSql(path, "CREATE TABLE other (a); CREATE INDEX entries ON other (a)"); }},
      {"our table beside another program's",
       [](const std::string& path) {
         { SqliteKeyValueStore(path).setBytes("key", "old"); }
         runSql(path, "CREATE TABLE other (a); INSERT INTO other VALUES (1)");
       }},
      // A link is moved, and what it points at stays as it was: nothing is written through it.
      {"a link to a file of another layout",
       [](const std::string& path) {
         runSql(path + ".target", "CREATE TABLE entries (key TEXT PRIMARY KEY, value BLOB)");
         ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
       }},
      {"a link to an empty file",
       [](const std::string& path) {
         std::ofstream(path + ".target", std::ios::binary);
         ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
       }},
      {"a link to a store",
       [](const std::string& path) {
         { SqliteKeyValueStore(path + ".target").setBytes("key", "old"); }
         ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
       }},
      {"a folder",
       [](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
         std::ofstream(path + "/inside") << "kept";
       }},
  };
  forEachPathCase(cases, [&](const PathCase& c, const std::string& path, LogCapture& capture) {
    const bool wasFolder = std::filesystem::is_directory(path);
    const std::string before = wasFolder ? "" : readFile(path);

    SqliteKeyValueStore store(path);
    EXPECT_EQ(store.bytes("key"), std::nullopt);
    store.writeTogether([](KeyValueStore::Batch& batch) {
      batch.setBytes("key", "fresh");
      batch.setDouble("number", 5);
    });
    EXPECT_EQ(SqliteKeyValueStore(path).bytes("key"), "fresh");
    EXPECT_EQ(SqliteKeyValueStore(path).doubleValue("number"), 5);

    const auto moved = movedAside(path);
    ASSERT_EQ(moved.size(), 1u);
    if (wasFolder)
      EXPECT_EQ(readFile(moved[0] + "/inside"), "kept");
    else
      EXPECT_TRUE(readFile(moved[0]) == before) << "the moved file was changed";
    if (c.name == cases[0].name) {
      EXPECT_EQ(readFile(moved[0] + "-wal"), "wal");
      EXPECT_EQ(readFile(moved[0] + "-shm"), "shm");
    }
    const auto warnings = capture.entries(LogLevel::Warning);
    ASSERT_EQ(capture.log->entries().size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].line.find(moved[0]), std::string::npos) << warnings[0].line;
  });
}

// A path may hold any byte but '/' and NUL: its line stays one line, and it still names
// the moved file.
TEST(SqliteKeyValueStore, TheLineAboutAMovedFileStaysOneLineWhateverThePathHolds) {
  TemporaryFolder folder;
  const std::string inner = folder.path() + "/state\r\nvorlane [ERROR] forged";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  const std::string path = inner + "/store.sqlite3";
  std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a');
  LogCapture capture;

  SqliteKeyValueStore(path).setBytes("key", "fresh");

  const auto lines = capture.log->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find_first_of("\r\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("/state\\r\\nvorlane [ERROR] forged/store.sqlite3.corrupt-"), std::string::npos) << lines[0];
  EXPECT_EQ(movedAside(path).size(), 1u);
}

TEST(SqliteKeyValueStore, AnEmptyFileOrADatabaseWithoutTablesIsTakenAsANewStore) {
  const PathCase cases[] = {
      {"an empty file", [](const std::string& path) { std::ofstream(path, std::ios::binary); }},
      {"a database without tables", [](const std::string& path) { runSql(path, "PRAGMA user_version = 7"); }},
      {"a database whose only table was dropped",
       [](const std::string& path) { runSql(path, "CREATE TABLE other (a); DROP TABLE other"); }},
  };
  forEachPathCase(cases, [](const PathCase&, const std::string& path, LogCapture& capture) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    SqliteKeyValueStore(path).setBytes("key", "kept");
    EXPECT_EQ(SqliteKeyValueStore(path).bytes("key"), "kept");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_TRUE(movedAside(path).empty());
    EXPECT_TRUE(capture.log->entries().empty());
  });
}

TEST(SqliteKeyValueStore, DamageFoundWhileOpenMovesTheFileAsideOnceAndTheStoreGoesOn) {
  LogCapture capture;
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  { SqliteKeyValueStore(path).setBytes("big", std::string(300'000, 'b')); }  // closed: all in the main file

  SqliteKeyValueStore store(path);
  ASSERT_TRUE(store.isOpen());  // with the first page read, and none of the table's
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(4096);
    file << std::string(std::filesystem::file_size(path) - 4096, '\x5a');
  }
  EXPECT_EQ(store.bytes("big"), std::nullopt);
  ASSERT_EQ(movedAside(path).size(), 1u);
  EXPECT_EQ(capture.entries(LogLevel::Warning).size(), 1u);

  store.setBytes("small", "after");
  EXPECT_EQ(store.bytes("small"), "after");
  EXPECT_EQ(SqliteKeyValueStore(path).bytes("small"), "after");
  EXPECT_EQ(capture.log->entries().size(), 1u);
}

// ---- A store whose file another store moved aside ----

constexpr const char* kFollowHelperVariable = "VORLANE_FOLLOW_HELPER";  // the folder

// A value whose pages, past the schema's and the table's own, damageOverflow() overwrites.
// Small enough to stay in the cache of a connection that read it: that one writes on
// without meeting the damage, as a process does that read the file before it was damaged.
const std::string kBigValue(200'000, 'b');

// Keeps the schema page and the table's own page; returns the bytes the file holds after.
std::string damageOverflow(const std::string& path) {
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(2 * 4096);
    file << std::string(std::filesystem::file_size(path) - 2 * 4096, '\x5a');
  }
  return readFile(path);
}

// Not a test of its own: the helper process of the test below. It opens folder/store.sqlite3,
// and once released writes a key and notes in folder/result whether it read it back.
TEST(StoreFollowHelper, WritesAfterTheFileMoved) {
  const char* folder = std::getenv(kFollowHelperVariable);
  if (folder == nullptr) GTEST_SKIP() << "runs only as the helper process of the moved-file test";
  const int start = open((std::string(folder) + "/start").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(start, 0);
  SqliteKeyValueStore store(std::string(folder) + "/store.sqlite3");
  ASSERT_EQ(store.bytes("big"), kBigValue);
  testing::HelperProcess::signalReady();
  ASSERT_EQ(flock(start, LOCK_SH), 0);  // the test holds it until the file has been moved
  store.setBytes("written", "by b");
  std::ofstream(std::string(folder) + "/result") << (store.bytes("written") == "by b" ? "kept" : "lost");
  close(start);
}

TEST(SqliteKeyValueStore, AStoreWhoseFileAnotherMovedAsideWritesIntoTheFreshStore) {
  // B reads the file before it is damaged and A moves it aside, and writes after; whether
  // it read its write back.
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> openB;
    std::function<bool()> bWritesAndReadsBack;
  };
  std::optional<SqliteKeyValueStore> inProcess;
  testing::HelperProcess helper;
  int start = -1;
  std::string helperFolder;
  const Case cases[] = {
      {"B in this process",
       [&](const std::string& folder) {
         inProcess.emplace(folder + "/store.sqlite3");
         ASSERT_EQ(inProcess->bytes("big"), kBigValue);
       },
       [&] {
         inProcess->setBytes("written", "by b");
         return inProcess->bytes("written") == "by b";
       }},
      {"B in another process",
       [&](const std::string& folder) {
         helperFolder = folder;
         start = open((folder + "/start").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_EQ(flock(start, LOCK_EX), 0);
         helper = testing::HelperProcess::spawn(VORLANE_TEST_BINARY, "StoreFollowHelper.WritesAfterTheFileMoved",
                                                kFollowHelperVariable, folder);
         ASSERT_TRUE(helper.waitUntilReady());
       },
       [&] {
         flock(start, LOCK_UN);
         close(start);
         return helper.succeeds() && readFile(helperFolder + "/result") == "kept";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    TemporaryFolder folder;
    const auto path = folder.path("store.sqlite3");
    SqliteKeyValueStore(path).setBytes("big", kBigValue);
    std::string damagedBytes;
    {
      SqliteKeyValueStore a(path);
      ASSERT_TRUE(a.isOpen());
      c.openB(folder.path());
      if (HasFatalFailure()) return;
      damagedBytes = damageOverflow(path);
      EXPECT_EQ(a.bytes("big"), std::nullopt);  // A finds the damage and moves the file aside
      ASSERT_EQ(movedAside(path).size(), 1u);

      EXPECT_TRUE(c.bWritesAndReadsBack());
      EXPECT_EQ(a.bytes("written"), "by b");
      EXPECT_EQ(SqliteKeyValueStore(path).bytes("written"), "by b");
      inProcess.reset();
    }
    EXPECT_EQ(SqliteKeyValueStore(path).bytes("written"), "by b");
    const auto moved = movedAside(path);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(readFile(moved[0]) == damagedBytes) << "the moved file was changed";
    EXPECT_EQ(capture.entries(LogLevel::Warning).size(), 1u);
  }
}

// As when a process is stopped (SIGSTOP, a debugger) while it holds its turn: another
// description of the lock file, locked for good, stands for it.
TEST(SqliteKeyValueStore, ALockFileHeldForGoodDelaysTheStoreButDoesNotStopIt) {
  const PathCase cases[] = {
      {"no file yet", [](const std::string&) {}},
      {"a store", [](const std::string& path) { SqliteKeyValueStore(path).setBytes("key", "old"); }},
      {"garbage bytes", [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(8192, 'z'); }},
  };
  forEachPathCase(cases, [](const PathCase&, const std::string& path, LogCapture&) {
    const int held = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    {
      SqliteKeyValueStore store(path, std::chrono::milliseconds(20));
      store.setBytes("key", "kept");
      EXPECT_EQ(store.bytes("key"), "kept");
    }
    close(held);
    EXPECT_EQ(SqliteKeyValueStore(path).bytes("key"), "kept");
  });
}

TEST(SqliteKeyValueStore, ADamagedFileThatCannotBeMovedIsLeftAsItIsUntilItCan) {
  LogCapture capture;
  TemporaryFolder folder;
  const auto storeFolder = folder.path("app");
  ASSERT_EQ(mkdir(storeFolder.c_str(), 0700), 0);
  const auto path = storeFolder + "/store.sqlite3";
  const std::string garbage(8192, '\x5a');
  std::ofstream(path, std::ios::binary) << garbage;

  UnwritableFolder unwritable(storeFolder);
  if (unwritable.writable()) GTEST_SKIP() << "no way to make a folder unwritable here";
  SqliteKeyValueStore store(path);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(store.bytes("key"), std::nullopt);
    store.setBytes("key", "dropped");
  }
  EXPECT_TRUE(readFile(path) == garbage);
  const auto errors = capture.entries(LogLevel::Error);
  ASSERT_EQ(capture.log->entries().size(), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].line.find(path), std::string::npos) << errors[0].line;

  unwritable.release();
  store.setBytes("key", "kept");
  EXPECT_EQ(store.bytes("key"), "kept");
  ASSERT_EQ(movedAside(path).size(), 1u);
  EXPECT_TRUE(readFile(movedAside(path)[0]) == garbage);
  EXPECT_EQ(capture.entries(LogLevel::Warning).size(), 1u);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SqliteKeyValueStore, DefaultPathFollowsTheStateFolderAndKeepsTheNameOneComponent) {
  TemporaryFolder folder;
  const auto state = folder.path("state");
  const auto home = folder.path("home");
  struct Case {
    const char* stateHome;
    const char* appName;
    std::string expected;
  };
  const Case cases[] = {
      {state.c_str(), "demo", state + "/demo/store.sqlite3"},
      {nullptr, "demo", home + "/.local/state/demo/store.sqlite3"},
      {"relative/state", "demo", home + "/.local/state/demo/store.sqlite3"},  // not absolute: ignored
      {state.c_str(), "../../etc", state + "/.._.._etc/store.sqlite3"},
      {state.c_str(), "..", state + "/app/store.sqlite3"},
      {state.c_str(), "", state + "/app/store.sqlite3"},
  };
  ScopedEnv homeEnv("HOME", home.c_str());
  for (const auto& c : cases) {
    ScopedEnv stateEnv("XDG_STATE_HOME", c.stateHome);
    const auto path = SqliteKeyValueStore::defaultPath(c.appName);
    EXPECT_EQ(path, c.expected) << c.appName;
    struct stat info {};
    const auto parent = path.substr(0, path.rfind('/'));
    ASSERT_EQ(stat(parent.c_str(), &info), 0) << parent;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << parent;
    EXPECT_TRUE(SqliteKeyValueStore(path).isOpen());
  }
}

// ---- A process killed while it writes ----

constexpr const char* kHelperStoreVariable = "VORLANE_KILL_HELPER_STORE";
constexpr std::size_t kPayloadSize = 256 * 1024;

std::string payload(long n) {
  std::string head = "payload " + std::to_string(n) + ";";
  return head + std::string(kPayloadSize - head.size(), static_cast<char>('a' + n % 26));
}

// Whether `value` is exactly one of the payloads the helper writes.
bool isPayload(const std::string& value) {
  auto semicolon = value.find(';');
  if (semicolon == std::string::npos || value.compare(0, 8, "payload ") != 0) return false;
  return value == payload(std::stol(value.substr(8, semicolon - 8)));
}

// Not a test of its own: the helper process of the test below, run through the test
// binary. It writes in a loop until it is killed.
TEST(StoreKillHelper, WritesUntilKilled) {
  const char* path = std::getenv(kHelperStoreVariable);
  if (path == nullptr) GTEST_SKIP() << "runs only as the helper process of the kill test";
  const pid_t parent = getppid();
  SqliteKeyValueStore store(path);
  long n = static_cast<long>(store.doubleValue("counter"));
  for (long written = 0; getppid() == parent; ++written) {  // ends if the test is gone
    ++n;
    store.setBytes("payload", payload(n));
    store.setDouble("counter", static_cast<double>(n));
    if (written == 10) testing::HelperProcess::signalReady();
  }
}

TEST(SqliteKeyValueStore, AProcessKilledWhileWritingLeavesAReadableStoreWithAWrittenValue) {
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  double lastCounter = 0;
  for (int round = 0; round < 3; ++round) {
    auto writer = testing::HelperProcess::spawn(VORLANE_TEST_BINARY, "StoreKillHelper.WritesUntilKilled",
                                                kHelperStoreVariable, path);
    ASSERT_GT(writer.pid, 0);
    ASSERT_TRUE(writer.killWhenReady()) << "the writer did not start";

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string check;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0];
          return 0;
        },
        &check, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(check, "ok");

    SqliteKeyValueStore store(path);
    auto value = store.bytes("payload");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(isPayload(*value)) << value->substr(0, 32);
    double counter = store.doubleValue("counter");
    EXPECT_GT(counter, lastCounter + 10);  // each round went on from what the last one kept
    lastCounter = counter;
  }
}

// ---- Processes that open one store at the same instant ----

constexpr const char* kRaceHelperVariable = "VORLANE_RACE_HELPER";  // "<index>:<folder>"
constexpr int kRacers = 8;

std::string racerKey(int index) { return "racer " + std::to_string(index); }
std::string racerValue(int index) { return "written by racer " + std::to_string(index); }

// Not a test of its own: a helper process of the tests below. Once released with the
// others it opens folder/store.sqlite3, writes its key, and notes in
// folder/result-<index> what it read back and what it logged.
TEST(StoreRaceHelper, OpensWritesAndReadsBack) {
  const char* spec = std::getenv(kRaceHelperVariable);
  if (spec == nullptr) GTEST_SKIP() << "runs only as a helper process of the race tests";
  const std::string text(spec);
  const int index = std::stoi(text.substr(0, text.find(':')));
  const std::string folder = text.substr(text.find(':') + 1);
  auto log = std::make_shared<testing::CapturingLog>();
  Services::setSystemLog(log);
  const int start = open((folder + "/start").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(start, 0);
  testing::HelperProcess::signalReady();
  ASSERT_EQ(flock(start, LOCK_SH), 0);  // the test holds it until every racer is ready

  std::ofstream result(folder + "/result-" + std::to_string(index));
  {
    SqliteKeyValueStore store(folder + "/store.sqlite3");
    store.setBytes(racerKey(index), racerValue(index));
    if (store.bytes(racerKey(index)) == racerValue(index)) result << "kept\n";
  }
  for (const auto& entry : log->entries())
    result << (entry.level == LogLevel::Error ? "error " : entry.level == LogLevel::Warning ? "warning " : "info ")
           << entry.line << "\n";
  close(start);
}

struct RaceOutcome {
  std::vector<std::string> faults;  // what this round did wrong, for the test to show
  int warnings = 0;
};

// Starts kRacers helpers on `folder`, releases them at once and checks that every write a
// racer read back is in the store they leave, that each read its own back, and that none
// logged an error. Counts the warnings.
RaceOutcome race(const std::string& folder) {
  RaceOutcome outcome;
  const std::string startPath = folder + "/start";
  const int start = open(startPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (start < 0 || flock(start, LOCK_EX) != 0) return {{"no start barrier"}};
  std::vector<testing::HelperProcess> racers;
  for (int i = 0; i < kRacers; ++i)
    racers.push_back(testing::HelperProcess::spawn(VORLANE_TEST_BINARY, "StoreRaceHelper.OpensWritesAndReadsBack",
                                                   kRaceHelperVariable, std::to_string(i) + ":" + folder));
  for (auto& racer : racers)
    if (!racer.waitUntilReady()) outcome.faults.push_back("a racer did not start");
  flock(start, LOCK_UN);
  for (auto& racer : racers)
    if (!racer.succeeds()) outcome.faults.push_back("a racer failed");
  close(start);

  SqliteKeyValueStore store(folder + "/store.sqlite3");
  for (int i = 0; i < kRacers; ++i) {
    std::istringstream result(readFile(folder + "/result-" + std::to_string(i)));
    bool kept = false;
    for (std::string line; std::getline(result, line);) {
      if (line == "kept") kept = true;
      if (line.rfind("warning ", 0) == 0) ++outcome.warnings;
      if (line.rfind("error ", 0) == 0) outcome.faults.push_back(racerKey(i) + " logged " + line);
    }
    if (!kept) outcome.faults.push_back(racerKey(i) + " did not read back its write");
    if (kept && store.bytes(racerKey(i)) != racerValue(i))
      outcome.faults.push_back(racerKey(i) + " read back a write the final store lacks");
  }
  return outcome;
}

// Runs `rounds` races, each in a fresh folder that `prepare` fills, and `check` looks at
// what each left; fails with the rounds that went wrong.
void raceRounds(int rounds, const std::function<void(const std::string& folder, int round)>& prepare,
                const std::function<void(const std::string& folder, int round, RaceOutcome& outcome)>& check) {
  int failedRounds = 0;
  std::string firstFaults;
  for (int round = 0; round < rounds; ++round) {
    TemporaryFolder folder;
    prepare(folder.path(), round);
    if (::testing::Test::HasFatalFailure()) return;
    RaceOutcome outcome = race(folder.path());
    check(folder.path(), round, outcome);
    if (outcome.faults.empty()) continue;
    if (failedRounds++ == 0)
      for (const auto& fault : outcome.faults) firstFaults += "\n  " + fault;
  }
  EXPECT_EQ(failedRounds, 0) << "rounds that went wrong, of " << rounds << "; the first:" << firstFaults;
}

TEST(SqliteKeyValueStore, ProcessesOpeningADamagedStoreAtOnceMoveItAsideOnceAndKeepTheirWrites) {
  const auto garbage = [](int round) { return std::string(8192, static_cast<char>('a' + round)); };
  const auto prepare = [&](const std::string& folder, int round) {
    std::ofstream(folder + "/store.sqlite3", std::ios::binary) << garbage(round);
  };
  const auto check = [&](const std::string& folder, int round, RaceOutcome& outcome) {
    const auto moved = movedAside(folder + "/store.sqlite3");
    if (moved.size() != 1)
      outcome.faults.push_back(std::to_string(moved.size()) + " files moved aside");
    else if (readFile(moved[0]) != garbage(round))
      outcome.faults.push_back("the damaged original did not survive");
    if (outcome.warnings != 1) outcome.faults.push_back(std::to_string(outcome.warnings) + " warnings");
  };
  // Where processes do not take turns, a second move shows in nearly every round: ten suffice.
  raceRounds(10, prepare, check);
}

TEST(SqliteKeyValueStore, ProcessesCreatingTheStoreAtOnceWaitForEachOther) {
  const auto check = [](const std::string& folder, int, RaceOutcome& outcome) {
    if (!movedAside(folder + "/store.sqlite3").empty()) outcome.faults.push_back("a file was moved aside");
    if (outcome.warnings != 0) outcome.faults.push_back(std::to_string(outcome.warnings) + " warnings");
  };
  // A process finding the file busy shows in under half the rounds: twenty.
  raceRounds(20, [](const std::string&, int) {}, check);
}

TEST(SqliteKeyValueStore, ProcessesOpeningALinkAtOnceMoveTheLinkAsideAndWriteNothingThroughIt) {
  TemporaryFolder outside;
  const auto target = outside.path("empty");
  const auto prepare = [&](const std::string& folder, int) {
    std::ofstream(target, std::ios::trunc);
    ASSERT_EQ(symlink(target.c_str(), (folder + "/store.sqlite3").c_str()), 0);
  };
  const auto check = [&](const std::string& folder, int, RaceOutcome& outcome) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
      outcome.faults.push_back("the link's target was written");
    const auto moved = movedAside(folder + "/store.sqlite3");
    if (moved.size() != 1 || lstat(moved[0].c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      outcome.faults.push_back("the link was not moved aside");
    if (lstat((folder + "/store.sqlite3").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      outcome.faults.push_back("no store of its own in place of the link");
    if (outcome.warnings != 1) outcome.faults.push_back(std::to_string(outcome.warnings) + " warnings");
  };
  // A write through the link shows in every round it happens in.
  raceRounds(10, prepare, check);
}

}  // namespace
}  // namespace vorlane::platform
