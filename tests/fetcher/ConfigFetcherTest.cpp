/*
 * Drives the shared ConfigFetcher through an in-memory store and a scripted HTTP client that the
 * fixture installs in platform::Services. Tests answer each request by its index and read every
 * completion, with the thread it ran on, from a CompletionLog. The tables pin the caching rules: a
 * stored copy younger than 300 seconds answers on the caller's thread before fetchConfig returns,
 * a copy older than 30 days is removed before the download starts, and forceRefresh always
 * downloads. Only a transport error falls back to the stored copy; an empty or undecodable body
 * fails with its own error and leaves the earlier configuration in place. The fetcher lives as
 * long as the process, so every test clears its configuration at start and end.
 */
#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/TestServices.h"
#include "vorlane/config/ConfigFetcher.h"

namespace vorlane {
namespace {

using platform::Error;
using platform::HttpResult;
using platform::Result;
using testing::CompletionLog;
using testing::ScriptedHttpClient;
using namespace fetcher_test;

constexpr const char* kUrl = "https://config.example/publishers/p1/configs/production/app-config.json";
// Fixed clock time from which every age is counted: a copy of age 400 is stored with time stamp
// kNow - 400, and a save made after the clock moves 5 seconds stamps kNow + 5.
constexpr double kNow = 1'800'000'000;

// Each test gets its own store and HTTP client, and a fetcher that holds no
// configuration (the fetcher itself lives as long as the process).
class ConfigFetcherTest : public ::testing::Test {
 protected:
  ConfigFetcherTest() {
    services.clock->set(kNow);
    platform::Services::setKeyValueStore(store);
    platform::Services::setHttpClient(http);
    fetcher.setConfig(std::nullopt);
  }
  ~ConfigFetcherTest() override {
    // Answers still in flight are delivered first, so no completion of this test runs after its
    // store and client are uninstalled.
    http->waitUntilDelivered();
    platform::Services::setKeyValueStore(nullptr);
    platform::Services::setHttpClient(nullptr);
    fetcher.setConfig(std::nullopt);
  }

  // A new store and HTTP client for the next case of a table.
  void startAfresh() {
    // The old client finishes delivering before it is replaced; the log is cleared last so counts
    // for the next row start at zero.
    http->waitUntilDelivered();
    store = std::make_shared<platform::InMemoryKeyValueStore>();
    http = std::make_shared<ScriptedHttpClient>();
    platform::Services::setKeyValueStore(store);
    platform::Services::setHttpClient(http);
    log.clear();
  }
  void storeCopy(const std::vector<std::string>& paths, std::optional<double> age) {
    store->setBytes("cached_config", encoded(paths));
    if (age) store->setDouble("cached_config_timestamp", kNow - *age);
  }
  // Calls fetchConfig; returns how many completions had run when it returned.
  std::size_t fetch(bool forceRefresh = false, const std::string& bundleName = "app") {
    fetcher.fetchConfig(bundleName, kUrl, forceRefresh, log.recorder());
    // Zero means the answer waits on a download; one means the stored copy answered synchronously
    // inside fetchConfig.
    return log.count();
  }
  // The one completion of the one fetch, once it has come.
  Result<std::shared_ptr<const VorlaneConfiguration>> outcome() {
    EXPECT_TRUE(log.waitFor(1));
    // Also waits for the client's delivery to finish, so nothing is still running in the client
    // when the checks read the config and store.
    http->waitUntilDelivered();
    auto calls = log.calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.at(0).value;
  }

  testing::TestServices services;
  std::shared_ptr<platform::InMemoryKeyValueStore> store = std::make_shared<platform::InMemoryKeyValueStore>();
  std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
  ConfigFetcher& fetcher = ConfigFetcher::shared();
  CompletionLog<Result<std::shared_ptr<const VorlaneConfiguration>>> log;
};

// none: the stored copy answers and no request is made; noBody: a 200 response that carries no
// body.
enum class Answer { none, document, transportError, noBody };
enum class Thread { caller, callbackQueue };
enum class ConfigAfter { previous, result };
// nothing: neither the copy nor its time stamp exists afterwards.
enum class StoreAfter { unchanged, saved, nothing };

struct Row {
  const char* name;
  std::optional<std::vector<std::string>> stored;  // slot paths of a copy saved `age` seconds ago
  double age;
  Answer answer;
  std::string body;  // of Answer::document
  // HTTP status sent with the body; a 404 does not fail the fetch by itself, since only decoding
  // decides.
  long status;
  // What must come of it: the slot paths of a success, or none for a failure.
  std::optional<std::vector<std::string>> resultPaths;
  Thread thread;
  // previous: the configuration set before the fetch is still held; result: the fetcher holds
  // exactly the configuration the completion received.
  ConfigAfter configAfter;
  StoreAfter storeAfter;
};

TEST_F(ConfigFetcherTest, EachOutcomeOnItsThreadWithItsConfigAndStoredCopy) {
  const std::vector<std::string> old = {"/1/ios/app/old"};
  const std::vector<std::string> download = {"/1/ios/app/top", "/1/android/app/top", "/1/ios/app/bottom"};
  const std::vector<std::string> kept = {"/1/ios/app/top", "/1/ios/app/bottom"};
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // Ages 10 and 400 fall on either side of the 300-second freshness limit, so only the 10-second
  // copy answers without a request.
  const Row rows[] = {
      // A copy saved for another app is answered as it is stored, not filtered again.
      {"fresh stored copy", std::vector<std::string>{"/1/ios/other/top"}, 10, Answer::none, "", 0,
       std::vector<std::string>{"/1/ios/other/top"}, Thread::caller, ConfigAfter::result, StoreAfter::unchanged},
      {"download decodes", std::nullopt, 0, Answer::document, document(download), 200, kept, Thread::callbackQueue,
       ConfigAfter::result, StoreAfter::saved},
      {"error status whose body decodes", old, 400, Answer::document, document(download), 404, kept,
       Thread::callbackQueue, ConfigAfter::result, StoreAfter::saved},
      {"transport error, a stored copy remains", old, 400, Answer::transportError, "", 0, old, Thread::callbackQueue,
       ConfigAfter::result, StoreAfter::unchanged},
      {"transport error, no stored copy", std::nullopt, 0, Answer::transportError, "", 0, std::nullopt,
       Thread::callbackQueue, ConfigAfter::previous, StoreAfter::nothing},
      {"no body", old, 400, Answer::noBody, "", 0, std::nullopt, Thread::callbackQueue, ConfigAfter::previous,
       StoreAfter::unchanged},
      {"body does not decode", old, 400, Answer::document, html, 502, std::nullopt, Thread::callbackQueue,
       ConfigAfter::previous, StoreAfter::unchanged},
      {"truncated body", old, 400, Answer::document, document(download).substr(0, 40), 200, std::nullopt,
       Thread::callbackQueue, ConfigAfter::previous, StoreAfter::unchanged},
      {"zero-length body", old, 400, Answer::document, "", 200, std::nullopt, Thread::callbackQueue,
       ConfigAfter::previous, StoreAfter::unchanged},
  };
  // Set before each row so a failure can be seen to leave it in place.
  const auto previous = configuration({"/1/ios/app/previous"});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startAfresh();
    services.clock->set(kNow);
    fetcher.setConfig(previous);
    if (row.stored) storeCopy(*row.stored, row.age);

    const std::size_t completedBeforeReturn = fetch();

    std::optional<Error> expectedError;
    if (row.answer == Answer::none) {
      // A fresh copy completes inside fetchConfig, before any request is made.
      EXPECT_EQ(completedBeforeReturn, 1u);
      EXPECT_EQ(http->requestCount(), 0u);
    } else {
      EXPECT_EQ(completedBeforeReturn, 0u);
      ASSERT_TRUE(http->waitForRequests(1));
      const auto request = http->requests().at(0);
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.url, kUrl);
      // The fetcher sends a plain GET with no headers.
      EXPECT_TRUE(request.headers.empty());
      services.clock->advance(5);  // the save reads the clock again
      HttpResult answer;
      if (row.answer == Answer::document) {
        answer = ScriptedHttpClient::document(row.body, row.status, kUrl);
        auto decoded = VorlaneConfiguration::decode(row.body);
        if (!decoded) expectedError = decoded.error();  // passed on unchanged
      } else if (row.answer == Answer::transportError) {
        answer.error = ScriptedHttpClient::transportError();
        expectedError = answer.error;
      } else {
        answer.response = platform::HttpResponse{200, {}, kUrl};
        // The fetcher's own error for a response without a body: domain ConfigFetcher, code 1.
        expectedError = Error{"ConfigFetcher", 1, "Empty response", {}};
      }
      ASSERT_TRUE(http->answer(0, answer));
    }

    auto result = outcome();
    const auto call = log.calls().at(0);
    // Cached answers run on the caller's thread; downloaded ones, failures included, run on the
    // client's callback thread.
    EXPECT_EQ(call.thread,
              row.thread == Thread::caller ? std::this_thread::get_id() : http->callbackThread());
    ASSERT_EQ(result.ok(), row.resultPaths.has_value()) << (result.ok() ? "" : result.error().description());
    if (result.ok()) {
      EXPECT_EQ(pathsOf(*result.value()), *row.resultPaths);
    } else {
      ASSERT_TRUE(expectedError.has_value());
      EXPECT_EQ(result.error(), *expectedError) << result.error().description();
    }

    auto config = fetcher.config();
    ASSERT_NE(config, nullptr);
    // The previous configuration is compared by content, while an accepted one must be the very
    // pointer the completion got.
    if (row.configAfter == ConfigAfter::previous)
      EXPECT_EQ(jsonOf(*config), jsonOf(previous));
    else
      EXPECT_EQ(config, result.value()) << "the completion hands on the accepted configuration itself";

    switch (row.storeAfter) {
      case StoreAfter::unchanged:
        // Only rows that begin with a stored copy expect it unchanged, so *row.stored is set here;
        // the stamp still reads kNow - age, e.g. kNow - 400.
        EXPECT_EQ(store->bytes("cached_config"), encoded(*row.stored));
        EXPECT_EQ(store->doubleValue("cached_config_timestamp"), kNow - row.age);
        break;
      case StoreAfter::saved:
        EXPECT_EQ(store->bytes("cached_config"), result.value()->encode().value());
        // The save stamps the time read after the 5-second advance, kNow + 5, not the time the
        // fetch began.
        EXPECT_EQ(store->doubleValue("cached_config_timestamp"), kNow + 5);
        break;
      case StoreAfter::nothing:
        // With no copy and a failed download, nothing is written at all.
        EXPECT_FALSE(store->contains("cached_config"));
        EXPECT_FALSE(store->contains("cached_config_timestamp"));
        break;
    }
  }
}

TEST_F(ConfigFetcherTest, TheEmptyResponseErrorReadsAsTheSystemWritesIt) {
  fetch();
  ASSERT_TRUE(http->waitForRequests(1));
  // The same no-body answer as in the table: a 200 response and no error.
  http->answer(0, HttpResult{std::nullopt, platform::HttpResponse{200, {}, kUrl}, std::nullopt});
  auto result = outcome();
  ASSERT_FALSE(result.ok());
  // The description has the form Error Domain=… Code=… "message" UserInfo={…}, with the message
  // repeated under NSLocalizedDescription.
  EXPECT_EQ(result.error().description(),
            "Error Domain=ConfigFetcher Code=1 \"Empty response\" UserInfo={NSLocalizedDescription=Empty response}");
}

TEST_F(ConfigFetcherTest, AgeLimitsAreStrictAndTheFutureCountsAsFresh) {
  struct Case {
    const char* name;
    double age;
    bool downloads;
    bool removes;
  };
  // Ages are in seconds: 300 is the freshness limit and 2592000 is 30 days, and both comparisons
  // are strict, so exactly 300 downloads and exactly 30 days is kept. A negative age puts the
  // stamp an hour ahead, which counts as fresh; a NaN stamp fails every comparison, so it neither
  // answers nor is removed.
  const Case cases[] = {
      {"just fresh", 299.999, false, false},
      {"exactly 300 seconds", 300, true, false},
      {"exactly 30 days", 2592000, true, false},
      {"just past 30 days", 2592000.001, true, true},
      {"a time stamp in the future", -3600, false, false},
      {"a time stamp that is not a number", NAN, true, false},
  };
  const std::vector<std::string> copy = {"/1/ios/app/cached"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    const auto earlier = configuration({"/1/ios/app/earlier"});
    fetcher.setConfig(earlier);
    storeCopy(copy, c.age);

    const auto completedBeforeReturn = fetch();
    EXPECT_EQ(completedBeforeReturn, c.downloads ? 0u : 1u);
    EXPECT_EQ(http->requestCount(), c.downloads ? 1u : 0u);
    // Removal happens before the download starts.
    EXPECT_EQ(store->contains("cached_config"), !c.removes);
    EXPECT_EQ(store->contains("cached_config_timestamp"), !c.removes);
    // Failing the download makes a kept copy the answer through the fallback.
    if (c.downloads) http->fail(0, ScriptedHttpClient::transportError());

    auto result = outcome();
    if (c.removes) {
      // Nothing to fall back on; the configuration accepted earlier stays.
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(jsonOf(*fetcher.config()), jsonOf(earlier));
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(pathsOf(*result.value()), copy);
      EXPECT_EQ(pathsOf(*fetcher.config()), copy);
    }
  }
}

TEST_F(ConfigFetcherTest, ACopyWithoutTimeStampIsExpiredAndATimeStampWithoutCopyIsKept) {
  storeCopy({"/1/ios/app/cached"}, std::nullopt);  // taken as saved at time 0
  fetch();
  EXPECT_FALSE(store->contains("cached_config"));
  ASSERT_TRUE(http->waitForRequests(1));
  http->fail(0, ScriptedHttpClient::transportError());
  EXPECT_FALSE(outcome().ok());

  log.clear();
  // A fresh time stamp alone, since the copy was removed by the first fetch.
  store->setDouble("cached_config_timestamp", kNow - 10);
  fetch();
  ASSERT_TRUE(http->waitForRequests(2));  // no copy: downloads despite the fresh time stamp
  // The stamp is neither removed nor rewritten by the download or its failure.
  EXPECT_EQ(store->doubleValue("cached_config_timestamp"), kNow - 10);
  http->fail(1, ScriptedHttpClient::transportError());
  EXPECT_FALSE(outcome().ok());
  EXPECT_EQ(store->doubleValue("cached_config_timestamp"), kNow - 10);
}

TEST_F(ConfigFetcherTest, ForceRefreshDownloadsAndKeepsEvenAnOldCopyAsFallback) {
  const std::vector<std::string> copy = {"/1/ios/app/cached"};
  // 10 seconds would be fresh and 40 days is past the removal limit; forcing skips both rules.
  for (double age : {10.0, 40.0 * 86400}) {
    SCOPED_TRACE(age);
    log.clear();
    storeCopy(copy, age);
    // Both ages share one client, so request indices continue from here.
    const auto requestsBefore = http->requestCount();
    EXPECT_EQ(fetch(/*forceRefresh=*/true), 0u);
    ASSERT_TRUE(http->waitForRequests(requestsBefore + 1));
    EXPECT_TRUE(store->contains("cached_config"));
    // Forcing leaves the copy and its stamp untouched before the download.
    EXPECT_EQ(store->doubleValue("cached_config_timestamp"), kNow - age);
    http->fail(requestsBefore, ScriptedHttpClient::transportError());
    auto result = outcome();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(pathsOf(*result.value()), copy);
    EXPECT_EQ(pathsOf(*fetcher.config()), copy);
  }
}

TEST_F(ConfigFetcherTest, StoredBytesThatNoLongerDecodeCountAsNoCopyAndAreOverwrittenLater) {
  // Valid JSON whose slots is not a list, so the copy fails to decode although its stamp is only
  // 10 seconds old.
  store->setBytes("cached_config", R"({"enabled":true,"slots":"no longer a list"})");
  store->setDouble("cached_config_timestamp", kNow - 10);
  EXPECT_FALSE(fetcher.getConfig().has_value());
  fetch();
  ASSERT_TRUE(http->waitForRequests(1));
  EXPECT_TRUE(store->contains("cached_config"));  // neither used nor removed
  http->fail(0, ScriptedHttpClient::transportError());
  EXPECT_FALSE(outcome().ok());
  // No copy to fall back on and no earlier configuration, so none is held.
  EXPECT_EQ(fetcher.config(), nullptr);

  log.clear();
  fetch();
  ASSERT_TRUE(http->waitForRequests(2));
  // Index 1, because the first fetch used index 0 on this same client.
  http->answer(1, ScriptedHttpClient::document(document({"/1/ios/app/top"})));
  ASSERT_TRUE(outcome().ok());
  ASSERT_TRUE(fetcher.getConfig().has_value());
  EXPECT_EQ(pathsOf(*fetcher.getConfig()), std::vector<std::string>{"/1/ios/app/top"});
}

// Counts the reads of the stored copy, so a test can see when the fetcher decodes it.
class CountingStore : public platform::InMemoryKeyValueStore {
 public:
  std::optional<std::string> bytes(std::string_view key) override {
    // Only reads of the copy count, not of its time stamp.
    if (key == "cached_config") ++copyReads;
    return InMemoryKeyValueStore::bytes(key);
  }
  // Atomic because the fetcher and the test thread both touch it.
  std::atomic<int> copyReads{0};
};

TEST_F(ConfigFetcherTest, TheStoredCopyIsReadOnlyWhereItDecidesSomethingAndAgainForTheFallback) {
  struct Case {
    const char* name;
    double age;
    bool forceRefresh;
    bool decodes;
    int readsBeforeDownload;  // none is a download; one answers or decides the 30-day rule
    bool downloads;
    bool removed;
  };
  // A read happens only where the copy can decide: to answer a fresh one, or to check that a copy
  // past 30 days decodes before removing it. So an undecodable copy past 30 days stays, and a
  // forced fetch reads nothing before downloading.
  const Case cases[] = {
      {"fresh", 10, false, true, 1, false, false},
      {"fresh but no longer decodes", 10, false, false, 1, true, false},
      {"between 5 minutes and 30 days", 400, false, true, 0, true, false},
      {"forced, fresh", 10, true, true, 0, true, false},
      {"forced, older than 30 days", 40.0 * 86400, true, true, 0, true, false},
      {"older than 30 days", 40.0 * 86400, false, true, 1, true, true},
      {"older than 30 days and no longer decodes", 40.0 * 86400, false, false, 1, true, false},
  };
  const std::vector<std::string> copy = {"/1/ios/app/cached"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    auto counting = std::make_shared<CountingStore>();
    store = counting;
    platform::Services::setKeyValueStore(store);
    const std::string bytes = c.decodes ? encoded(copy) : R"({"enabled":true,"slots":"no longer a list"})";
    store->setBytes("cached_config", bytes);
    store->setDouble("cached_config_timestamp", kNow - c.age);

    fetch(c.forceRefresh);
    // Counted before the check below, whose own bytes() call on the counting store also adds one.
    EXPECT_EQ(counting->copyReads.load(), c.readsBeforeDownload);
    EXPECT_EQ(http->requestCount(), c.downloads ? 1u : 0u);
    EXPECT_EQ(store->bytes("cached_config").has_value(), !c.removed);
    if (!c.downloads) continue;

    // Taken after that extra read, so the difference is the fallback's read alone.
    const int readsBefore = counting->copyReads.load();
    ASSERT_TRUE(http->waitForRequests(1));
    http->fail(0, ScriptedHttpClient::transportError());
    auto result = outcome();
    EXPECT_EQ(counting->copyReads.load(), readsBefore + 1) << "the fallback reads the copy as it is then";
    // The fallback finds a copy only if it was kept and still decodes.
    EXPECT_EQ(result.ok(), c.decodes && !c.removed);
  }
}

TEST_F(ConfigFetcherTest, TheFilterKeepsSlotsWhosePathContainsTheAppsIosSegmentInOrder) {
  struct Case {
    const char* name;
    std::string bundleName;
    std::vector<std::string> paths;
    std::vector<std::string> kept;
  };
  // By this table a slot is kept, in order, when its path contains "/ios/" followed by the bundle
  // name, compared case-sensitively and up to canonical Unicode equivalence. So "/1/ios/appx/top"
  // matches "app" while "/1/ios/ap/top" and "/1/ios/App/top" do not.
  const Case cases[] = {
      {"this app only, in order", "app",
       {"/1/ios/app/b", "/1/android/app/a", "/1/ios/other/a", "/1/ios/app/a", "/1/ios/app"},
       {"/1/ios/app/b", "/1/ios/app/a", "/1/ios/app"}},
      {"a bundle name that begins another's keeps both", "app", {"/1/ios/appx/top", "/1/ios/ap/top"}, {"/1/ios/appx/top"}},
      {"other letter case is another segment", "app", {"/1/iOS/app/top", "/1/IOS/app/top", "/1/ios/App/top"}, {}},
      {"an empty bundle name keeps every ios slot", "", {"/1/ios/a", "/1/android/b", "/ios/"}, {"/1/ios/a", "/ios/"}},
      {"canonically equal names match", "caf\u00e9", {"/1/ios/cafe\u0301/top", "/1/ios/cafe/top"},
       {"/1/ios/cafe\u0301/top"}},
      {"no slot matches", "app", {"/1/android/app/top"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Removed so each case downloads instead of answering from the copy saved by the case before.
    store->remove("cached_config");
    // enabled=false lets the test see that the rest of the document survives the filter.
    http->answerEveryRequestWith(ScriptedHttpClient::document(document(c.paths, /*enabled=*/false)));
    fetch(false, c.bundleName);
    auto result = outcome();
    ASSERT_TRUE(result.ok()) << result.error().description();
    EXPECT_EQ(pathsOf(*result.value()), c.kept);
    EXPECT_FALSE(result.value()->enabled());  // the rest of the document is kept
    EXPECT_TRUE(result.value()->sdks().prebid().has_value());
    // Accepted and stored even when no slot is left.
    EXPECT_EQ(pathsOf(*fetcher.config()), c.kept);
    EXPECT_EQ(pathsOf(*fetcher.getConfig()), c.kept);
  }
}

TEST_F(ConfigFetcherTest, ConfigReadOnOtherThreadsIsAlwaysAWholeConfiguration) {
  // Two documents that differ in every part; a torn read would mix them.
  const std::vector<std::string> small = {"/1/ios/app/one"};
  const std::vector<std::string> large = {"/1/ios/app/a", "/1/ios/app/b", "/1/ios/app/c"};
  // Small is enabled and large is not, so the two JSON forms differ in both slots and flag.
  const std::string smallJson = jsonOf(configuration(small, true));
  const std::string largeJson = jsonOf(configuration(large, false));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  constexpr int kReaders = 3;
  // The fetches can all be done before a reader first runs; then nothing would be tested.
  std::latch readersRunning(kReaders);
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&] {
      readersRunning.count_down();
      while (!stop) {
        if (auto config = fetcher.config()) {
          auto json = jsonOf(*config);
          // Any other form would be a mix of two writes.
          if (json != smallJson && json != largeJson) ++torn;
        }
        ++reads;
      }
    });

  readersRunning.wait();
  constexpr int kFetches = 40;
  for (int i = 0; i < kFetches; ++i) {
    bool even = i % 2 == 0;
    // Even fetches download the small enabled document and odd ones the large disabled one; the
    // filter keeps every /1/ios/app path, so each accepted configuration has one of the two forms.
    http->answerEveryRequestWith(ScriptedHttpClient::document(document(even ? small : large, even)));
    store->remove("cached_config");  // no fresh copy: every fetch downloads
    fetch();
    // On i = 0, 10, 20, 30 this sets the large disabled form and on 5, 15, 25, 35 the small
    // enabled one, so this writer too produces only the two known forms.
    if (i % 5 == 0) fetcher.setConfig(configuration(even ? large : small, !even));  // a writer of its own
    // The log is never cleared here, so fetch i waits for i + 1 completions in all.
    ASSERT_TRUE(log.waitFor(i + 1));
  }
  // A reader that counted down may still not have read.
  while (reads.load() < 3) std::this_thread::yield();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(log.count(), static_cast<std::size_t>(kFetches));
  for (const auto& call : log.calls()) EXPECT_TRUE(call.value.ok());
}

}  // namespace
}  // namespace vorlane
