// One request at a time through the libcurl HTTP client against a loopback cpp-httplib
// server: a GET of a small document and a POST of an auction-sized body, each timed from
// the call to its completion on the client's callback thread.
//
// Argument 0: the server answers as it is. Argument 1: httplib compresses the JSON answer,
// which it does with brotli at its slowest setting because the client accepts every
// encoding curl can decode; that costs the server well over a millisecond per answer and
// is the whole gap between the two rows. BM_CurlEasyPost is the POST with a blocking easy
// handle and no Accept-Encoding, as the curl command line sends it: the floor.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/CurlHttpClient.h"

namespace {

using namespace vorlane;

const std::string kBody =
    R"({"id":"b","imp":[{"id":"i","banner":{"format":[{"w":320,"h":50},{"w":300,"h":250}]},"secure":1,)"
    R"("ext":{"prebid":{"storedrequest":{"id":"vorlane-banner"}}}}],"app":{"bundle":"bench","publisher":{"id":)"
    R"("vorlane-account"}},"ext":{"prebid":{"storedrequest":{"id":"vorlane-account"},"targeting":{},"cache":{"bids":{}}}},"tmax":2700})";
const std::string kDocument = R"({"enabled":true,"slots":[{"adUnitPath":"/1234/news/top","sizes":[[320,50]]}]})";
const std::string kAuctionAnswer =
    R"({"id":"b","seatbid":[{"bid":[{"id":"rubicon-0","impid":"i","price":1.23,"adm":"<div>creative</div>",)"
    R"("w":320,"h":50,"ext":{"prebid":{"targeting":{"hb_bidder":"rubicon","hb_pb":"1.20","hb_size":"320x50"}}}}],)"
    R"("seat":"rubicon"}],"cur":"USD"})";

// httplib leaves a body of known length given through a provider uncompressed.
void answerAsItIs(httplib::Response& res, const std::string& body) {
  res.set_content_provider(body.size(), "application/json",
                           [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(body.data() + offset, std::min(length, body.size() - offset));
                             return true;
                           });
}

// A server on 127.0.0.1: /doc and /auction answer as they are, /doc-compressed and
// /auction-compressed let httplib compress.
class Server {
 public:
  Server() {
    server_.set_keep_alive_max_count(1000000);  // one connection for the whole run
    // httplib writes headers and body apart; with Nagle's algorithm on, every answer
    // would wait ~40 ms for the client's delayed acknowledgement and hide the client.
    server_.set_tcp_nodelay(true);
    server_.Get("/doc", [](const httplib::Request&, httplib::Response& res) { answerAsItIs(res, kDocument); });
    server_.Post("/auction", [](const httplib::Request&, httplib::Response& res) { answerAsItIs(res, kAuctionAnswer); });
    server_.Get("/doc-compressed", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kDocument, "application/json");
    });
    server_.Post("/auction-compressed", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kAuctionAnswer, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
};

// Waits for one completion at a time.
class Latch {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_one();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
    open_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Runs `send(client, url, completion)` once to open the connection, then once an iteration.
template <typename Send>
void runRequests(benchmark::State& state, const std::string& path, Send send) {
  const bool compressed = state.range(0) != 0;
  state.SetLabel(compressed ? "compressed answer" : "answer as it is");
  Server server;
  platform::CurlHttpClient client;
  const std::string url = server.url(compressed ? path + "-compressed" : path);
  Latch done;
  bool failed = false;  // written before done.open(), read after done.wait()
  auto completion = [&](platform::HttpResult result) {
    failed = failed || result.error || !result.response || result.response->statusCode != 200;
    done.open();
  };
  send(client, url, completion);
  done.wait();
  for (auto _ : state) {
    send(client, url, completion);
    done.wait();
  }
  if (failed) state.SkipWithError("a request failed");
}

void BM_Get(benchmark::State& state) {
  runRequests(state, "/doc", [](platform::CurlHttpClient& client, const std::string& url, auto& completion) {
    client.get(url, completion);
  });
}

void BM_Post(benchmark::State& state) {
  runRequests(state, "/auction", [](platform::CurlHttpClient& client, const std::string& url, auto& completion) {
    client.post(url, {{"Content-Type", "application/json"}}, kBody, std::chrono::seconds(10), completion);
  });
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlEasyPost(benchmark::State& state) {
  Server server;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  const std::string url = server.url("/auction-compressed");  // compressed only when asked to
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  bool failed = curl_easy_perform(easy) != CURLE_OK;  // opens the connection
  for (auto _ : state) failed = curl_easy_perform(easy) != CURLE_OK || failed;
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("a request failed");
}

}  // namespace

BENCHMARK(BM_Get)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Post)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlEasyPost)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
