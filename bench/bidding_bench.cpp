// Auctions through the bidding client against the loopback Prebid Server stand-in, each
// beside its reference in the same run, samples taken in turn, medians compared:
//   one auction                 vs  a bare libcurl POST (curl_easy_perform on a reused easy
//                                   handle) of the very same request to the same stand-in,
//                                   and vs that POST on a thread of its own with the answer
//                                   posted to the main loop: the two hand-offs that a call
//                                   which never blocks and answers on the main thread needs;
//   64 auctions at once         vs  64 bare POSTs at once on one curl multi handle;
//   64 at once, server L=20 ms  vs  one auction with the same server delay; and the same
//                                   pair as bare libcurl POSTs, for what the stand-in and
//                                   libcurl alone make of it.
// An auction is timed from fetchDemand() to its report on the main loop, run by this thread.
// Argument: rounds per case (default 2000 for the single cases).
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Samples.h"
#include "platform/Services.h"
#include "platform/bidding/PrebidServerClient.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/RunLoop.h"
#include "standins/PrebidServerStandIn.h"

namespace {

using namespace vorlane;
using standins::PrebidServerStandIn;

constexpr const char* kDelayedImpression = "vorlane-banner-delayed";

struct Rig {
  Rig() {
    platform::Services::setMainThread(loop);
    platform::Services::setHttpClient(http);
    server.setStoredImpression(kDelayedImpression, {{"appnexus", 0.50, 0, 0}, {"rubicon", 1.23, 0, 0}});
    server.setDelay(kDelayedImpression, std::chrono::milliseconds(20));
    if (!server.start()) std::abort();
    client->setAccountId(PrebidServerStandIn::kAccountId);
    client->setStatusCheckEnabled(false);
    client->setTimeout(std::chrono::seconds(10));
    client->start(server.auctionUrl(), "bench", [](platform::BiddingStatus, std::optional<platform::Error>) {});
  }
  ~Rig() {
    loop->drain();
    platform::Services::setHttpClient(nullptr);
    platform::Services::setMainThread(nullptr);
  }

  // Starts `count` auctions and runs the main thread until all have reported.
  void auctions(int count, const char* impression = PrebidServerStandIn::kBannerImpression) {
    int done = 0;  // written on the main loop, which is this thread
    bool won = true;
    for (int i = 0; i < count; ++i) {
      platform::BannerBidUnit unit(impression, {320, 50});
      unit.addAdditionalSizes({{320, 50}, {300, 250}});
      client->fetchDemand(std::move(unit), [&](platform::BidResultCode code, std::optional<platform::Targeting>) {
        won = won && code == platform::BidResultCode::success;
        ++done;
      });
    }
    if (!loop->runUntil([&] { return done == count; }, std::chrono::seconds(30)) || !won) {
      std::fprintf(stderr, "an auction failed\n");
      std::exit(1);
    }
  }

  std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
  std::shared_ptr<platform::CurlHttpClient> http = std::make_shared<platform::CurlHttpClient>();
  PrebidServerStandIn server{200};
  std::shared_ptr<platform::PrebidServerClient> client = std::make_shared<platform::PrebidServerClient>();
};

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A bare easy handle set up to send what the bidding client sends: same URL, headers and
// body, and the same Accept-Encoding.
class BarePost {
 public:
  BarePost(const std::string& url, const PrebidServerStandIn::Request& sent) : body_(sent.body) {
    easy_ = curl_easy_init();
    for (const auto& [name, value] : sent.headers) {
      if (name == "Content-Type" || name == "Expect") headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
    }
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer_);
  }
  ~BarePost() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  BarePost(const BarePost&) = delete;
  BarePost& operator=(const BarePost&) = delete;

  CURL* handle() { return easy_; }
  void clearAnswer() { answer_.clear(); }
  bool answered() const { return answer_.find("hb_pb") != std::string::npos; }

  void perform() {
    clearAnswer();
    if (curl_easy_perform(easy_) != CURLE_OK || !answered()) {
      std::fprintf(stderr, "a bare POST failed\n");
      std::exit(1);
    }
  }

 private:
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string body_;
  std::string answer_;
};

// `count` bare POSTs at once on one multi handle, driven by this thread.
class BareBatch {
 public:
  BareBatch(int count, const std::string& url, const PrebidServerStandIn::Request& sent) : multi_(curl_multi_init()) {
    for (int i = 0; i < count; ++i) posts_.push_back(std::make_unique<BarePost>(url, sent));
  }
  ~BareBatch() {
    posts_.clear();
    curl_multi_cleanup(multi_);
  }

  void perform() {
    for (auto& post : posts_) {
      post->clearAnswer();
      curl_multi_add_handle(multi_, post->handle());
    }
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi_, &running);
      if (running > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    bool ok = true;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
      ok = ok && message->msg == CURLMSG_DONE && message->data.result == CURLE_OK;
    for (auto& post : posts_) {
      ok = ok && post->answered();
      curl_multi_remove_handle(multi_, post->handle());
    }
    if (!ok) {
      std::fprintf(stderr, "a bare POST failed\n");
      std::exit(1);
    }
  }

 private:
  CURLM* multi_;
  std::vector<std::unique_ptr<BarePost>> posts_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    Rig rig;
    rig.auctions(1);
    const auto sent = rig.server.requestsTo("/openrtb2/auction").back();
    rig.server.clearRequests();

    BarePost bare(rig.server.auctionUrl(), sent);
    bench::Samples one("one auction");
    bench::Samples barePost("bare libcurl POST");
    bench::alternate(rounds, 50, one, [&] { rig.auctions(1); }, barePost, [&] { bare.perform(); });

    platform::ThreadPool other(1);
    bench::Samples handedOff("bare POST on another thread, to the main loop");
    bench::Samples oneMore("one auction ");
    bench::alternate(rounds, 50, oneMore, [&] { rig.auctions(1); }, handedOff, [&] {
      bool done = false;
      other.post([&] {
        bare.perform();
        rig.loop->post([&] { done = true; });
      });
      rig.loop->runUntil([&] { return done; }, std::chrono::seconds(30));
    });

    BareBatch bareBatch(64, rig.server.auctionUrl(), sent);
    bench::Samples batch("64 auctions at once");
    bench::Samples bareBatchSamples("64 bare libcurl POSTs at once");
    bench::alternate(rounds / 10, 5, batch, [&] { rig.auctions(64); }, bareBatchSamples,
                     [&] { bareBatch.perform(); });

    bench::Samples oneDelayed("one auction, server L=20 ms");
    bench::Samples batchDelayed("64 auctions at once, server L=20 ms");
    bench::alternate(rounds / 20, 3, batchDelayed, [&] { rig.auctions(64, kDelayedImpression); }, oneDelayed,
                     [&] { rig.auctions(1, kDelayedImpression); });
    // What the stand-in and libcurl alone make of 64 at once with the delay.
    rig.auctions(1, kDelayedImpression);
    const auto sentDelayed = rig.server.requestsTo("/openrtb2/auction").back();
    BareBatch bareDelayed(64, rig.server.auctionUrl(), sentDelayed);
    bench::Samples bareBatchDelayed("64 bare libcurl POSTs at once, server L=20 ms");
    bench::Samples bareOneDelayed("one bare libcurl POST, server L=20 ms");
    BarePost bareOne(rig.server.auctionUrl(), sentDelayed);
    bench::alternate(rounds / 20, 3, bareBatchDelayed, [&] { bareDelayed.perform(); }, bareOneDelayed,
                     [&] { bareOne.perform(); });
    rig.server.clearRequests();

    for (const auto* s : {&one, &barePost, &oneMore, &handedOff, &batch, &bareBatchSamples, &oneDelayed, &batchDelayed, &bareOneDelayed,
                          &bareBatchDelayed})
      s->print();
    bench::printRatio(one, barePost, 1.5);
    bench::printRatio(handedOff, barePost);
    bench::printRatio(oneMore, handedOff);
    bench::printRatio(batch, bareBatchSamples);
    bench::printRatio(batchDelayed, oneDelayed, 1.2);
    bench::printRatio(bareBatchDelayed, bareOneDelayed);
  }
  curl_global_cleanup();
  return 0;
}
