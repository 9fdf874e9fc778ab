// Peak memory of bodies that come over HTTP, through the default client and the real
// readers. A first launch of the fetcher (download, decode, filter, save to a SQLite store,
// read the saved copy back) with an ordinary document of 1 to 16 MiB and with hostile
// configuration bodies (one that never ends, texts just under the document limit that
// cost the reader the most); and an auction answer far above the reader's limit. Each
// case runs in a fresh process against a loopback server in this one, and prints the peak
// resident size above its baseline against the body's size. Not a timing.
//
// download_memory

#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/LaunchSupport.h"
#include "bench/MemorySupport.h"
#include "platform/bidding/AuctionAnswer.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/TemporaryFolder.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

using namespace vorlane;
using bench::statusKiB;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kWarmUpBytes = 4096;
const char* const kEndless = "endless";
const char* const kEndlessPlain = "endlessplain";
const char* const kValid = "valid";

// An ordinary document as the fetcher saves it: the most slots that fit in `bytes`, so
// that the document made for its own size is itself.
std::string validDocument(std::size_t bytes) {
  const auto fits = [&](int slots) { return bench::launchDocument(slots).size() <= bytes; };
  int slots = static_cast<int>(bytes / (bench::launchDocument(1000).size() / 1000));
  while (slots > 0 && !fits(slots)) slots -= 1 + slots / 1000;
  while (fits(slots + 1)) ++slots;
  return bench::launchDocument(slots);
}

// The body of a configuration case: "valid" or the index of a hostile body.
std::string configurationBody(const std::string& kind, std::size_t bytes) {
  if (kind == kValid) return validDocument(bytes);
  return bench::hostileBodies().at(std::stoul(kind)).body(bytes);
}

std::string configurationPath(const std::string& kind, std::size_t bytes) {
  return "/publishers/" + kind + "-" + std::to_string(bytes) + "/configs/production/app-config.json";
}

// The case's outcome and the peak above the baseline, on one line; `before`, a peak
// reached on the way, in front of it.
void report(const std::string& name, std::size_t bytes, const char* outcome, long baseline, long before = -1) {
  const auto times = [&](long kib) { return static_cast<double>(kib) * 1024 / static_cast<double>(bytes); };
  const long rise = statusKiB("VmHWM") - baseline;
  std::printf("%-44s %6.2f MiB  %-9s", name.c_str(), static_cast<double>(bytes) / kMiB, outcome);
  if (before >= 0) std::printf("  saved: +%6.1f MiB = %5.2f x", static_cast<double>(before) / 1024, times(before));
  std::printf("  peak: +%6.1f MiB = %5.2f x body\n", static_cast<double>(rise) / 1024, times(rise));
}

// Starts measuring: the high-water mark back to the resident size, which is the baseline.
long baseline() {
  if (!bench::resetHighWaterMark()) {
    std::fprintf(stderr, "the high-water mark cannot be reset here\n");
    std::exit(1);
  }
  return statusKiB("VmRSS");
}

// What a first launch came to.
struct Launch {
  bool saved = false;
  long savedHighWater = -1;  // VmHWM in KiB once saved
  bool readBack = false;
};

// One first launch of the fetcher. Once saved, the copy is read back as the next launch
// would, on the thread the launch ran on, while this launch's configuration is still held.
Launch launch(const std::string& url) {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Launch> done;
  ConfigFetcher::shared().fetchConfig(bench::kBundle, url, false, [&](auto result) {
    Launch outcome;
    outcome.saved = result.ok();
    if (outcome.saved) {
      outcome.savedHighWater = statusKiB("VmHWM");
      outcome.readBack = ConfigFetcher::shared().getConfig().has_value();
    }
    std::lock_guard lock(mutex);
    done = outcome;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!changed.wait_for(lock, std::chrono::minutes(2), [&] { return done.has_value(); })) {
    std::fprintf(stderr, "no completion\n");
    std::exit(1);
  }
  return *done;
}

int measureLaunch(const std::string& origin, const std::string& kind, std::size_t bytes, const std::string& name) {
  testing::TemporaryFolder folder;
  {
    // Code, threads, curl and SQLite in place before the baseline.
    bench::LaunchServices warmUp(std::make_shared<platform::SqliteKeyValueStore>(folder.path("warm.sqlite3")));
    if (!launch(origin + configurationPath(kValid, kWarmUpBytes)).readBack)
      return std::fprintf(stderr, "the warm-up launch failed\n"), 1;
  }
  bench::LaunchServices services(std::make_shared<platform::SqliteKeyValueStore>(folder.path("store.sqlite3")));
  const long base = baseline();
  const Launch outcome = launch(origin + configurationPath(kind, bytes));
  report(name, bytes, !outcome.saved ? "refused" : outcome.readBack ? "read back" : "not read", base,
         outcome.saved ? outcome.savedHighWater - base : -1);
  return 0;
}

int measureAuction(const std::string& origin, const std::string& kind, std::size_t bytes, const std::string& name) {
  auto loop = std::make_shared<platform::RunLoop>();
  platform::Services::setMainThread(loop);
  auto client = std::make_shared<platform::PrebidServerClient>();
  client->setAccountId("bench");
  client->setStatusCheckEnabled(false);
  client->setTimeout(std::chrono::minutes(1));
  auto auction = [&](std::size_t size) {
    client->start(origin + "/auction/" + kind + "-" + std::to_string(size), "bench",
                  [](platform::BiddingStatus, std::optional<platform::Error>) {});
    std::optional<platform::BidResultCode> code;
    client->fetchDemand(platform::BannerBidUnit("bench", {320, 50}),
                        [&](platform::BidResultCode c, std::optional<platform::Targeting>) { code = c; });
    if (!loop->runUntil([&] { return code.has_value(); }, std::chrono::minutes(2))) std::exit(1);
    return *code;
  };
  auction(kWarmUpBytes);
  const long base = baseline();
  const bool refused = auction(bytes) == platform::BidResultCode::invalidResponse;
  report(name, bytes, refused ? "refused" : "read", base);
  return 0;
}

// The loopback server: configuration bodies by kind and size, an endless one, and auction
// answers by kind and size.
void serve(httplib::Server& server) {
  server.Get(R"(/publishers/(\w+)-(\d+)/configs/production/app-config\.json)",
             [](const httplib::Request& request, httplib::Response& response) {
               const std::string kind = request.matches[1];
               if (kind == kEndless || kind == kEndlessPlain) {
                 // As text httplib compresses it; as bytes of no known type, not.
                 response.set_chunked_content_provider(
                     kind == kEndless ? "application/json" : "application/octet-stream",
                     [](std::size_t offset, httplib::DataSink& sink) {
                       static const std::string chunk = bench::filled("", bench::kSlot, "", 64 * 1024);
                       if (offset == 0 && !sink.write(bench::kRootHead.data(), bench::kRootHead.size())) return false;
                       return sink.write(chunk.data(), chunk.size());  // until the client hangs up
                     });
                 return;
               }
               response.set_content(configurationBody(kind, std::stoul(request.matches[2])), "application/json");
             });
  server.Post(R"(/auction/(\d+)-(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const auto& body = bench::hostileBodies().at(std::stoul(request.matches[1])).body;
    response.set_content(body(std::stoul(request.matches[2])), "application/json");
  });
}

struct Case {
  std::string name;
  std::string kind;
  std::size_t bytes;
  bool auction;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const std::size_t mib : {1, 4, 8, 16}) {
    // Just under the limit: a document of exactly 16 MiB would be refused.
    const std::size_t bytes = validDocument(mib * kMiB - (mib == 16 ? 1024 : 0)).size();
    all.push_back({"first launch: ordinary document", kValid, bytes, false});
  }
  // The body never ends: measured against the client's cap, where it stops.
  const std::size_t cap = platform::CurlHttpClient::Options{}.maxBodyBytes;
  all.push_back({"configuration that never ends, compressed", kEndless, cap, false});
  all.push_back({"configuration that never ends, uncompressed", kEndlessPlain, cap, false});
  const auto hostile = bench::hostileBodies();
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    if (hostile[i].configuration)
      all.push_back({hostile[i].name, std::to_string(i), VorlaneConfiguration::kMaxDocumentBytes - 1024, false});
    else if (std::string(hostile[i].name) == "auction answer: empty bids")
      all.push_back({"auction answer of 60 MB (empty bids)", std::to_string(i), 60'000'000, true});
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--measure") {
    const std::string origin = argv[2], kind = argv[3], name = argv[6];
    const std::size_t bytes = std::stoul(argv[4]);
    return std::string(argv[5]) == "auction" ? measureAuction(origin, kind, bytes, name)
                                             : measureLaunch(origin, kind, bytes, name);
  }
  httplib::Server server;
  serve(server);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) return std::fprintf(stderr, "no loopback port\n"), 1;
  std::thread listening([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  std::printf("peak resident size above the baseline of a fresh process (VmHWM after a reset)\n");
  int failed = 0;
  for (const Case& c : cases()) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const std::string bytes = std::to_string(c.bytes);
      execl("/proc/self/exe", argv[0], "--measure", origin.c_str(), c.kind.c_str(), bytes.c_str(),
            c.auction ? "auction" : "launch", c.name.c_str(), static_cast<char*>(nullptr));
      std::perror("exec");
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  server.stop();
  listening.join();
  return failed == 0 ? 0 : 1;
}
