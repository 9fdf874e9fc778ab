// How many times one save of the configuration syncs the disk, and what it costs beside
// a bare SQLite transaction that writes the same bytes to a file of its own. Syncs are
// counted by standing in for fsync and fdatasync, which SQLite calls from its shared
// library. Prints medians and their ratio.

#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "bench/Samples.h"
#include "platform/net/HttpClient.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/fetcher/Documents.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TemporaryFolder.h"
#include "vorlane/config/ConfigFetcher.h"

namespace {
// Counts each fsync and fdatasync made anywhere in the process; measure() reads it before and
// after one save, so the difference is that save's syncs, along with any another thread made in
// the same window.
std::atomic<long> syncs{0};

template <class Function>
Function* next(const char* name) {
  // RTLD_NEXT finds the next definition of the name after this executable in the lookup order,
  // which is the C library's, so the wrappers below forward to it instead of calling themselves.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// With C linkage in the executable, SQLite's calls resolve here before the C library. The real
// function is looked up once, on the first call, through the function-local static. Each call is
// counted and then forwarded, so the caller gets the real return value and errno.
extern "C" int fsync(int fd) {
  static auto* real = next<int(int)>("fsync");
  ++syncs;
  return real(fd);
}

// Counted as well, since a sync may come through either call.
extern "C" int fdatasync(int fd) {
  static auto* real = next<int(int)>("fdatasync");
  ++syncs;
  return real(fd);
}

namespace {

using namespace vorlane;
using bench::median;
using Clock = std::chrono::steady_clock;

// Answers every download at once with the document it holds.
class AnsweringHttpClient : public platform::HttpClient {
 public:
  using platform::HttpClient::get;
  std::string body;
  // The completion runs inside get, with status 200 and the held body, before get returns; nothing
  // waits for another thread or loop.
  void get(const std::string&, platform::HttpHeaders, platform::HttpCompletion completion) override {
    completion(platform::HttpResult{body, platform::HttpResponse{200, {}, {}}, std::nullopt});
  }
  void post(const std::string&, platform::HttpHeaders, std::string, std::chrono::milliseconds,
            platform::HttpCompletion completion) override {
    // Any post fails at once with an error.
    completion(platform::HttpResult{std::nullopt, std::nullopt, platform::Error{"bench", 1, "no posts", {}}});
  }
};

// One timed call: its wall time in microseconds and the syncs counted while it ran.
struct Sample {
  double micros = 0;
  long syncs = 0;
};

Sample measure(const std::function<void()>& work) {
  const long before = syncs.load();
  const auto start = Clock::now();
  work();
  const auto end = Clock::now();
  return {std::chrono::duration<double, std::micro>(end - start).count(), syncs.load() - before};
}

// One row of the results: the save to run each round, and its samples after warm-up. Syncs are
// kept as doubles so the same median() serves both vectors.
struct Series {
  const char* name;
  std::function<void(long round)> save;
  std::vector<double> micros;
  std::vector<double> syncs;
};

}  // namespace

int main() {
  // The first 5 rounds are dropped as warm-up, so each series keeps 195 samples.
  constexpr int kRounds = 200;
  testing::TemporaryFolder folder;
  // Every save writes bytes of its own: SQLite writes (and syncs) nothing for a value
  // that is already there.
  auto paths = [](long save) {
    std::vector<std::string> out;
    // Twenty paths ending in the save number, e.g. save 3 gives ".../section0/3" through
    // ".../section19/3", so no two saves encode the same bytes.
    for (int i = 0; i < 20; ++i) out.push_back("/1234/ios/app/section" + std::to_string(i) + "/" + std::to_string(save));
    return out;
  };
  std::vector<std::string> documents, bytes;
  // Round r takes index 2r for the fetch, 2r+1 for writeTogether and 2r again for the separate
  // writes. Each write in the store therefore replaces a different value. The bare file gets 2r,
  // which differs from the previous round's.
  for (long save = 0; save < 2 * kRounds; ++save) {
    documents.push_back(fetcher_test::document(paths(save)));
    bytes.push_back(fetcher_test::configuration(paths(save)).encode().value());
  }

  auto clock = std::make_shared<testing::FakeClock>();
  auto http = std::make_shared<AnsweringHttpClient>();
  auto store = std::make_shared<platform::SqliteKeyValueStore>(folder.path("store.sqlite3"));
  platform::Services::setWallClock(clock);
  platform::Services::setHttpClient(http);
  platform::Services::setKeyValueStore(store);
  auto& fetcher = ConfigFetcher::shared();

  // The same bytes and time stamp as one transaction on a bare connection of the same
  // settings.
  sqlite3* db = nullptr;
  sqlite3_open(folder.path("bare.sqlite3").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL) "
               "WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  // One upsert serves both the first write of a key and every later one, replacing kind and value
  // in place.
  sqlite3_prepare_v2(db,
                     "INSERT INTO entries (key, kind, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                     -1, &upsert, nullptr);
  // SQLITE_STATIC binds without a copy, so the data must stay alive until the step; it does,
  // because step and reset both happen inside this call. The reset readies the statement for the
  // next put.
  auto put = [&](const char* key, int kind, const void* data, int size) {
    sqlite3_bind_text(upsert, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int(upsert, 2, kind);
    sqlite3_bind_blob(upsert, 3, data, size, SQLITE_STATIC);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
  };

  Series series[] = {
      {"saveConfig (through fetchConfig, download answered at once)",
       [&](long round) {
         // One second later each round, so the time stamp the fetch saves changes too.
         clock->set(1'800'000'000.0 + static_cast<double>(round));
         http->body = documents[2 * round];
         bool ok = false;
         fetcher.fetchConfig("app", "https://config.example/app-config.json", true,
                             [&ok](const platform::Result<std::shared_ptr<const VorlaneConfiguration>>& result) { ok = result.ok(); });
         if (!ok) std::fprintf(stderr, "a fetch failed\n");
       },
       {},
       {}},
      {"its writes alone: one writeTogether of copy and time stamp",
       [&](long round) {
         // Both writes go in one batch; the next series makes the same two writes separately for
         // comparison.
         store->writeTogether([&](platform::KeyValueStore::Batch& batch) {
           batch.setBytes("cached_config", bytes[2 * round + 1]);
           batch.setDouble("cached_config_timestamp", 1'800'000'000.25 + static_cast<double>(round));
         });
       },
       {},
       {}},
      {"the same two writes made one after the other",
       [&](long round) {
         store->setBytes("cached_config", bytes[2 * round]);
         store->setDouble("cached_config_timestamp", 1'800'000'000.5 + static_cast<double>(round));
       },
       {},
       {}},
      {"bare SQLite transaction of the same bytes",
       [&](long round) {
         const double stamp = 1'800'000'000.0 + static_cast<double>(round);
         // BEGIN IMMEDIATE takes the write lock up front, so the two puts and the COMMIT are a
         // single transaction.
         sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
         put("cached_config", 1, bytes[2 * round].data(), static_cast<int>(bytes[2 * round].size()));
         // The stamp's raw 8 bytes are stored as a blob of kind 2.
         put("cached_config_timestamp", 2, &stamp, sizeof stamp);
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
       },
       {},
       {}},
  };

  // Within a round the series run in the order listed, each once.
  for (long round = 0; round < kRounds; ++round)
    for (auto& s : series) {  // interleaved, so the noise of the machine falls on all alike
      const auto sample = measure([&] { s.save(round); });
      if (round < 5) continue;  // warm-up
      s.micros.push_back(sample.micros);
      s.syncs.push_back(static_cast<double>(sample.syncs));
    }

  std::printf("saves of %zu bytes, medians over %zu rounds\n", bytes[0].size(), series[0].micros.size());
  for (const auto& s : series)
    std::printf("  %-62s %8.1f us  %4.1f syncs\n", s.name, median(s.micros), median(s.syncs));
  // The bare transaction is the last entry, and every other series is set against it.
  const auto& bare = series[std::size(series) - 1];
  for (const auto& s : series)
    if (&s != &bare)
      std::printf("ratio of medians to the bare transaction: %-62s %.2f\n", s.name, median(s.micros) / median(bare.micros));

  sqlite3_finalize(upsert);
  sqlite3_close(db);
  // Clears the fetcher's configuration and the services. The store is released last, after
  // Services no longer holds it.
  fetcher.setConfig(std::nullopt);
  platform::Services::setKeyValueStore(nullptr);
  platform::Services::setHttpClient(nullptr);
  platform::Services::setWallClock(nullptr);
  store.reset();
  return 0;
}
