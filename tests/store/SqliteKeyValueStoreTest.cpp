#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/TemporaryFolder.h"

extern char** environ;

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

TEST(SqliteKeyValueStore, AFileThatCannotBeOpenedReadsAsEmptyUntilItCanBe) {
  TemporaryFolder folder;
  const auto path = folder.path("later/store.sqlite3");
  SqliteKeyValueStore store(path);
  EXPECT_FALSE(store.isOpen());
  store.setBytes("key", "dropped");
  store.setDouble("number", 1);
  store.remove("key");
  EXPECT_EQ(store.bytes("key"), std::nullopt);
  EXPECT_EQ(store.doubleValue("number"), 0);

  ASSERT_EQ(mkdir(folder.path("later").c_str(), 0700), 0);
  store.setBytes("key", "kept");
  EXPECT_TRUE(store.isOpen());
  EXPECT_EQ(SqliteKeyValueStore(path).bytes("key"), "kept");
}

TEST(SqliteKeyValueStore, AFileThatIsNotADatabaseIsNeitherReadNorOverwritten) {
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  const std::string garbage(8192, '\x5a');
  std::ofstream(path, std::ios::binary) << garbage;
  SqliteKeyValueStore store(path);
  EXPECT_EQ(store.bytes("key"), std::nullopt);
  store.setBytes("key", "value");
  store.setDouble("number", 2);
  EXPECT_EQ(store.doubleValue("number"), 0);
  EXPECT_EQ(readFile(path), garbage);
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
constexpr int kHelperFd = 100;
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
    if (written == 10) {
      char ready = 'r';
      (void)write(kHelperFd, &ready, 1);
      close(kHelperFd);
    }
  }
}

struct Spawned {
  pid_t pid = -1;
  int readyFd = -1;
};

Spawned spawnWriter(const std::string& storePath) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kHelperFd);  // the copy is inherited
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  variables.push_back(std::string(kHelperStoreVariable) + "=" + storePath);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string binary = VORLANE_TEST_BINARY;
  std::string filter = "--gtest_filter=StoreKillHelper.WritesUntilKilled";
  char* argv[] = {binary.data(), filter.data(), nullptr};

  Spawned spawned;
  if (posix_spawn(&spawned.pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) spawned.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  spawned.readyFd = fds[0];
  return spawned;
}

TEST(SqliteKeyValueStore, AProcessKilledWhileWritingLeavesAReadableStoreWithAWrittenValue) {
  TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  double lastCounter = 0;
  for (int round = 0; round < 3; ++round) {
    Spawned writer = spawnWriter(path);
    ASSERT_GT(writer.pid, 0);
    char ready = 0;
    // Blocks until the writer has written a few times (or ends, which fails the test).
    ASSERT_EQ(read(writer.readyFd, &ready, 1), 1) << "the writer did not start";
    close(writer.readyFd);
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    ASSERT_TRUE(WIFSIGNALED(status));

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

}  // namespace
}  // namespace vorlane::platform
