// One request at a time through the libcurl HTTP client against a loopback cpp-httplib
// server, each beside a bare libcurl request (curl_easy_perform on a reused easy handle,
// the same Accept-Encoding) to the same path of the same server; samples taken in turn,
// medians compared. The client is timed from the call to its completion on its callback
// thread.
//
// "as it is": the server answers uncompressed. "compressed": httplib compresses the JSON
// answer, with brotli at its slowest setting because both accept every encoding curl can
// decode; that costs the server well over a millisecond per answer, on both sides.
// Argument: rounds per case (default 2000).
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Samples.h"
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

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// A bare easy handle sending what the client sends to `url`.
class BareRequest {
 public:
  BareRequest(const std::string& url, const std::string* postBody) : url_(url) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard);
    if (postBody != nullptr) {
      headers_ = curl_slist_append(headers_, "Content-Type: application/json");
      headers_ = curl_slist_append(headers_, "Expect:");
      curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, postBody->c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
  }
  ~BareRequest() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  BareRequest(const BareRequest&) = delete;
  BareRequest& operator=(const BareRequest&) = delete;

  void perform() {
    long status = 0;
    if (curl_easy_perform(easy_) != CURLE_OK || curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200) {
      std::fprintf(stderr, "a bare request failed\n");
      std::exit(1);
    }
  }

 private:
  std::string url_;
  CURL* easy_ = curl_easy_init();
  curl_slist* headers_ = nullptr;
};

// The client's request and the bare one to the same URL, in turn.
void compare(int rounds, const std::string& name, platform::CurlHttpClient& client, const std::string& url,
             const std::string* postBody) {
  Latch done;
  bool failed = false;  // written before done.open(), read after done.wait()
  auto completion = [&](platform::HttpResult result) {
    failed = failed || result.error || !result.response || result.response->statusCode != 200;
    done.open();
  };
  auto viaClient = [&] {
    if (postBody != nullptr)
      client.post(url, {{"Content-Type", "application/json"}}, *postBody, std::chrono::seconds(10), completion);
    else
      client.get(url, completion);
    done.wait();
  };
  BareRequest bare(url, postBody);
  bench::Samples clientSamples(name + ", client");
  bench::Samples bareSamples(name + ", bare libcurl");
  bench::alternate(rounds, 20, clientSamples, viaClient, bareSamples, [&] { bare.perform(); });
  if (failed) {
    std::fprintf(stderr, "a request through the client failed\n");
    std::exit(1);
  }
  clientSamples.print();
  bareSamples.print();
  bench::printRatio(clientSamples, bareSamples);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    Server server;
    platform::CurlHttpClient client;
    compare(rounds, "GET as it is", client, server.url("/doc"), nullptr);
    compare(rounds, "POST as it is", client, server.url("/auction"), &kBody);
    compare(rounds / 10, "GET compressed", client, server.url("/doc-compressed"), nullptr);
    compare(rounds / 10, "POST compressed", client, server.url("/auction-compressed"), &kBody);
  }
  curl_global_cleanup();
  return 0;
}
