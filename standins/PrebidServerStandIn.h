#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

namespace vorlane::standins {

// One bid a stored impression answers with.
struct StoredBid {
  std::string bidder;
  double price = 0;
  int width = 0;   // with height 0: the size of the imp's first format
  int height = 0;
};

// A loopback Prebid Server: GET /status, and POST /openrtb2/auction answered from a
// table of accounts and stored impressions as Prebid Server answers (targeting with
// hb_pb, hb_bidder, hb_size, hb_env and the bidder-suffixed keys cut to 20 characters;
// its plain-text 400 refusals for an unknown account, stored impression or a zero size).
// Or, for an auction, a given answer replayed verbatim, or a fault. It records every
// request. Listens on 127.0.0.1 at a port the system picks. Its settings and records may
// be used from any thread; start() and stop() belong to the thread that owns it.
class PrebidServerStandIn {
 public:
  // What a new stand-in knows: the account kAccountId; kBannerImpression with two bids
  // (appnexus 0.50, rubicon 1.23: rubicon wins with hb_pb "1.20"); kNoBidImpression
  // without bids.
  static constexpr const char* kAccountId = "vorlane-account";
  static constexpr const char* kBannerImpression = "vorlane-banner";
  static constexpr const char* kNoBidImpression = "vorlane-no-bid";

  enum class Fault {
    none,
    garbage,        // 200, random bytes
    deeplyNested,   // 200, a megabyte of "["
    emptyBody,      // 200, nothing in the body
    htmlErrorPage,  // 502 with an HTML page
    hugeBody,       // the table's answer with 2 MiB of creative markup per bid
    truncatedBody,  // the table's answer cut in half, its full length announced
    noAnswer,       // the request is held without an answer until stop()
  };

  struct Request {
    std::string method;
    std::string path;
    platform::HttpHeaders headers;
    std::string body;
  };

  // `workers`: connections served at once. An open keep-alive connection takes a worker
  // until it closes or idles for a second, and a delayed or held request takes one too.
  explicit PrebidServerStandIn(std::size_t workers = 64);
  ~PrebidServerStandIn();  // stops
  PrebidServerStandIn(const PrebidServerStandIn&) = delete;
  PrebidServerStandIn& operator=(const PrebidServerStandIn&) = delete;

  // Listens; false when no port could be bound. Once per stand-in.
  bool start();
  // Releases held and delayed requests, closes the port and waits for the serving thread.
  void stop();

  int port() const;
  std::string origin() const;      // "http://127.0.0.1:<port>"
  std::string auctionUrl() const;  // origin() + "/openrtb2/auction"

  void addAccount(const std::string& accountId);
  void setStoredImpression(const std::string& configurationId, std::vector<StoredBid> bids);
  // How long auctions naming this stored impression wait before they are answered.
  void setDelay(const std::string& configurationId, std::chrono::milliseconds delay);
  // The status GET /status answers with (204 at first).
  void setStatusCode(int statusCode);

  // Auctions are answered with exactly this, whatever they ask.
  void replay(int statusCode, std::string body, std::string contentType = "application/json");
  // The same with a file's bytes; false when the file cannot be read.
  bool replayFile(const std::string& path, int statusCode = 200, std::string contentType = "application/json");
  void setFault(Fault fault);
  // Back to answering auctions from the table.
  void answerFromTable();

  std::vector<Request> requests() const;
  std::vector<Request> requestsTo(const std::string& path) const;
  void clearRequests();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace vorlane::standins
