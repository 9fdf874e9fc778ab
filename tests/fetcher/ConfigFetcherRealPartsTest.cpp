#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/clock/WallClock.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServices.h"
#include "vorlane/config/ConfigFetcher.h"

namespace vorlane {
namespace {

using namespace fetcher_test;
using platform::Result;

constexpr const char* kPath = "/publishers/p1/configs/production/app-config.json";
// Where a scripted client answers: never reached.
const std::string kScriptedUrl = std::string("https://config.test") + kPath;

// The fetcher over libcurl against a loopback server and SQLite in a temporary folder,
// across what would be three launches of the app.
TEST(ConfigFetcherRealParts, DownloadsCachesAcrossLaunchesAndFallsBackWhenTheServerFails) {
  testing::TestServices services;
  testing::TemporaryFolder folder;
  const auto storePath = folder.path("store.sqlite3");
  const std::vector<std::string> paths = {"/1/ios/app/top", "/1/android/app/top", "/1/ios/app/bottom"};
  const std::vector<std::string> kept = {"/1/ios/app/top", "/1/ios/app/bottom"};

  std::atomic<int> served{0};
  std::atomic<bool> broken{false};
  testing::LoopbackHttpServer server;
  server.routes().Get(kPath, [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    if (broken) {
      res.status = 503;
      res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
    } else {
      res.set_content(document(paths), "application/json");
    }
  });
  server.start();
  const auto url = server.url(kPath);

  auto http = std::make_shared<platform::CurlHttpClient>();
  platform::Services::setHttpClient(http);
  auto& fetcher = ConfigFetcher::shared();
  fetcher.setConfig(std::nullopt);
  testing::CompletionLog<Result<std::shared_ptr<const VorlaneConfiguration>>> log;

  // First launch: downloads, filters, stores.
  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  fetcher.fetchConfig("app", url, false, log.recorder(1));
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_NE(log.calls().at(0).thread, std::this_thread::get_id());
  ASSERT_TRUE(log.calls().at(0).value.ok());
  EXPECT_EQ(pathsOf(*log.calls().at(0).value.value()), kept);
  EXPECT_EQ(served.load(), 1);

  // Second launch, two minutes later: a new store on the same file answers at once.
  services.clock->advance(120);
  fetcher.setConfig(std::nullopt);
  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  fetcher.fetchConfig("app", url, false, log.recorder(2));
  ASSERT_EQ(log.count(), 2u);  // before fetchConfig returned
  EXPECT_EQ(log.calls().at(1).thread, std::this_thread::get_id());
  EXPECT_EQ(pathsOf(*log.calls().at(1).value.value()), kept);
  EXPECT_EQ(served.load(), 1);

  // Third launch, ten minutes on: the server sends an error page, then cannot be reached.
  services.clock->advance(600);
  fetcher.setConfig(std::nullopt);
  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  broken = true;
  fetcher.fetchConfig("app", url, false, log.recorder(3));
  ASSERT_TRUE(log.waitFor(3));
  const auto errorPage = log.calls().at(2).value;
  ASSERT_FALSE(errorPage.ok());
  EXPECT_EQ(errorPage.error().domain, platform::json::kJsonErrorDomain);
  EXPECT_EQ(fetcher.config(), nullptr);

  testing::RefusingPort refusing;
  fetcher.fetchConfig("app", "http://127.0.0.1:" + std::to_string(refusing.port()) + kPath, false, log.recorder(4));
  ASSERT_TRUE(log.waitFor(4));
  const auto fallback = log.calls().at(3).value;
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(pathsOf(*fallback.value()), kept);
  EXPECT_EQ(pathsOf(*fetcher.config()), kept);

  // A URL the client cannot use still ends in exactly one completion.
  fetcher.fetchConfig("app", "not a url", true, log.recorder(5));
  ASSERT_TRUE(log.waitFor(5));

  platform::Services::setHttpClient(nullptr);
  http.reset();  // joins its threads: every completion has run
  EXPECT_EQ(log.count(), 5u);
  EXPECT_TRUE(log.calls().at(4).value.ok());  // the stored copy, once more
  platform::Services::setKeyValueStore(nullptr);
  fetcher.setConfig(std::nullopt);
}

// A store file that is not a store (here, garbage) is moved aside, and the cache works
// again from the first save.
TEST(ConfigFetcherRealParts, ABrokenStoreIsReplacedAndCachesAgainFromTheNextSave) {
  testing::TestServices services;
  testing::TemporaryFolder folder;
  const auto storePath = folder.path("store.sqlite3");
  std::ofstream(storePath, std::ios::binary) << std::string(4096, '\x5a');
  auto http = std::make_shared<testing::ScriptedHttpClient>();
  http->answerEveryRequestWith(testing::ScriptedHttpClient::document(document({"/1/ios/app/top"})));
  platform::Services::setHttpClient(http);
  auto& fetcher = ConfigFetcher::shared();
  fetcher.setConfig(std::nullopt);
  testing::CompletionLog<Result<std::shared_ptr<const VorlaneConfiguration>>> log;

  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  fetcher.fetchConfig("app", kScriptedUrl, false, log.recorder(1));
  ASSERT_TRUE(log.waitFor(1));
  ASSERT_TRUE(log.calls().at(0).value.ok());
  const auto lines = services.log->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(storePath + ".corrupt-"), std::string::npos) << lines[0];

  // The next launch, two minutes on, answers from the stored copy without a download.
  services.clock->advance(120);
  platform::Services::setKeyValueStore(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  fetcher.fetchConfig("app", kScriptedUrl, false, log.recorder(2));
  ASSERT_EQ(log.count(), 2u);
  EXPECT_EQ(pathsOf(*log.calls().at(1).value.value()), std::vector<std::string>{"/1/ios/app/top"});
  EXPECT_EQ(http->requestCount(), 1u);
  EXPECT_EQ(services.log->lines().size(), 1u);

  http->waitUntilDelivered();
  platform::Services::setHttpClient(nullptr);
  platform::Services::setKeyValueStore(nullptr);
  fetcher.setConfig(std::nullopt);
}

// ---- A process killed while it saves ----

constexpr const char* kSaverStoreVariable = "VORLANE_SAVE_HELPER_STORE";

// Reads n during fetch n. The save of the eleventh fetch reads it after storing the
// copy, and says it is ready there: the kill lands in the middle of a save.
class SaveClock : public platform::WallClock {
 public:
  double now() const override {
    if (++reads_ == 22) testing::HelperProcess::signalReady();
    return now_.load();
  }
  std::atomic<double> now_{0};

 private:
  mutable std::atomic<int> reads_{0};  // two a fetch: at its start and at its save
};

// Not a test of its own: the helper process of the test below, run through the test
// binary. Save n stores a copy whose one slot is "/1/ios/app/<n>", at clock time n.
TEST(ConfigFetcherSaveHelper, SavesUntilKilled) {
  const char* path = std::getenv(kSaverStoreVariable);
  if (path == nullptr) GTEST_SKIP() << "runs only as the helper process of the kill test";
  testing::TestServices services;
  auto clock = std::make_shared<SaveClock>();
  platform::Services::setWallClock(clock);
  auto http = std::make_shared<testing::ScriptedHttpClient>();
  platform::Services::setHttpClient(http);
  auto store = std::make_shared<platform::SqliteKeyValueStore>(path);
  platform::Services::setKeyValueStore(store);
  testing::CompletionLog<Result<std::shared_ptr<const VorlaneConfiguration>>> log;
  const pid_t parent = getppid();
  const long first = static_cast<long>(store->doubleValue("cached_config_timestamp")) + 1;
  for (long n = first; getppid() == parent; ++n) {  // ends if the test is gone
    clock->now_ = static_cast<double>(n);
    http->answerEveryRequestWith(testing::ScriptedHttpClient::document(document({"/1/ios/app/" + std::to_string(n)})));
    ConfigFetcher::shared().fetchConfig("app", kScriptedUrl, true, log.recorder());
    ASSERT_TRUE(log.waitFor(static_cast<std::size_t>(n - first + 1)));
  }
}

TEST(ConfigFetcherRealParts, AProcessKilledWhileSavingLeavesTheCopyWithItsOwnTimeStamp) {
  testing::TemporaryFolder folder;
  const auto path = folder.path("store.sqlite3");
  double last = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto saver = testing::HelperProcess::spawn(VORLANE_TEST_BINARY, "ConfigFetcherSaveHelper.SavesUntilKilled",
                                               kSaverStoreVariable, path);
    ASSERT_GT(saver.pid, 0);
    ASSERT_TRUE(saver.killWhenReady()) << "the saver did not start";

    platform::SqliteKeyValueStore store(path);
    const auto bytes = store.bytes("cached_config");
    ASSERT_TRUE(bytes.has_value());
    auto copy = VorlaneConfiguration::decode(*bytes);
    ASSERT_TRUE(copy.ok());
    const auto paths = pathsOf(copy.value());
    ASSERT_EQ(paths.size(), 1u);
    const double stamp = store.doubleValue("cached_config_timestamp");
    EXPECT_EQ(paths[0], "/1/ios/app/" + std::to_string(static_cast<long>(stamp)));
    EXPECT_GE(stamp, last + 10);  // each round went on from what the last one kept
    last = stamp;
  }
}

}  // namespace
}  // namespace vorlane
