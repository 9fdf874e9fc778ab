#pragma once

#include <memory>
#include <mutex>

#include "platform/bidding/BiddingClient.h"

namespace vorlane::platform {

class DeadlineTimer;

// The real bidding client: Prebid Server's status check and OpenRTB 2.x auction over
// Services::httpClient() (fetched per request, so an installed client takes over).
//
// A demand fetch checks before sending (a negative or unusable size, a blank
// configuration id, a blank account id, no auction URL: each its own code, nothing sent),
// then POSTs one request: one banner imp with every size of the unit (primary first,
// duplicates left out) rounded to whole points, the configuration id as the imp's stored
// request, the account id as the request's stored request and app.publisher.id, and tmax
// a tenth below the time-out. A guard of its own ends the fetch with `timedOut` at the
// time-out; an answer arriving after that is dropped.
//
// The status check's GET is given the auction time-out too, so with a client that honours
// it the request and its connection end when the guard reports.
class PrebidServerClient : public BiddingClient {
 public:
  PrebidServerClient();
  ~PrebidServerClient() override;

  void setAccountId(std::string accountId) override;
  void addCustomHeader(std::string name, std::string value) override;
  void setTimeout(std::chrono::milliseconds timeout) override;
  void setStatusCheckEnabled(bool enabled) override;
  void setStatusEndpoint(std::optional<std::string> url) override;
  void setAppBundle(std::string bundle) override;
  BiddingSettings settings() const override;

  std::optional<Error> start(const std::string& serverUrl, const std::string& adServerVersion,
                             BiddingStatusCallback callback) override;
  void fetchDemand(BannerBidUnit unit, BidResultCallback callback) override;

  // The status URL for an auction URL: its "/openrtb2/auction" replaced by "/status"
  // (a path without it gets "/status" appended), scheme, host, port and the rest of the
  // path kept, query and fragment dropped. Empty for a URL that start() would refuse.
  static std::string statusUrlFor(const std::string& auctionUrl);
  // Whether start() takes the URL: one that HttpUrl reads as usable, as the HTTP client
  // will.
  static bool isUsableServerUrl(const std::string& url);

 private:
  mutable std::mutex mutex_;
  BiddingSettings settings_;
  std::shared_ptr<DeadlineTimer> timer_;
};

}  // namespace vorlane::platform
