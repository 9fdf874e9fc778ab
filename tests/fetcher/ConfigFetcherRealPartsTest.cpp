#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServices.h"
#include "vorlane/config/ConfigFetcher.h"

namespace vorlane {
namespace {

using namespace fetcher_test;
using platform::Result;

constexpr const char* kPath = "/publishers/p1/configs/production/app-config.json";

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

}  // namespace
}  // namespace vorlane
