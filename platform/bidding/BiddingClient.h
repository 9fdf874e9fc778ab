#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Geometry.h"

namespace vorlane::platform {

class BannerView;

// Error domain of the bidding client's own errors.
inline constexpr const char* kBiddingErrorDomain = "BiddingClient";

// Codes of kBiddingErrorDomain. A status check that got an HTTP answer other than 2xx
// reports the HTTP status itself as its code instead.
enum class BiddingErrorCode : long {
  invalidServerUrl = 1,       // start refused the auction URL
  invalidStatusEndpoint = 2,  // the status endpoint set is not a usable URL
};

// What a start reports once it has checked the server.
enum class BiddingStatus {
  succeeded,
  failed,                        // the start itself could not proceed
  serverStatusWarning,           // the status check failed; auctions may still work
  serverStatusCheckingDisabled,  // no status request was made
};

// The client's own word for the status ("succeeded", "serverStatusWarning", ...).
std::string_view describe(BiddingStatus status);

// How a demand fetch ended. Only `success` carries targeting.
enum class BidResultCode {
  success,
  noBids,                  // 204, or an answer without a winning bid
  timedOut,                // no answer within the auction time-out
  invalidSize,             // a negative or unusable size, or the server refused the sizes
  invalidConfigurationId,  // blank, or unknown to the server
  invalidAccountId,        // blank, or unknown to the server
  notStarted,              // no auction URL yet: the client has not been started
  networkError,            // the transport failed
  serverError,             // any other refusal of the server
  invalidResponse,         // an answer that is not the JSON the protocol has
};

std::string_view describe(BidResultCode code);

using Targeting = std::map<std::string, std::string>;

// The process-wide settings, as a whole value.
struct BiddingSettings {
  std::string accountId;
  HttpHeaders customHeaders;  // sent with every request, status check included; one per name
  std::chrono::milliseconds timeout{2000};
  bool statusCheckEnabled = true;
  std::optional<std::string> statusEndpoint;  // else derived from the auction URL
  std::optional<std::string> serverUrl;       // the auction endpoint, set by start()
  std::string adServerVersion;                // the ad-server client's version text, from start()
  std::string appBundle;                      // app.bundle of the auction request
};

// Sets `name` to `value`: replaces the header of that name (letter case ignored) in place,
// or appends it.
void setHeaderByName(HttpHeaders& headers, std::string name, std::string value);

// One banner auction's setup. A value: the client keeps its own copy until it reports.
class BannerBidUnit {
 public:
  BannerBidUnit(std::string configurationId, CGSize primarySize)
      : configurationId_(std::move(configurationId)), primarySize_(primarySize) {}

  const std::string& configurationId() const { return configurationId_; }
  CGSize primarySize() const { return primarySize_; }

  // Appended, in the order given, after the sizes already added.
  void addAdditionalSizes(const std::vector<CGSize>& sizes) {
    additionalSizes_.insert(additionalSizes_.end(), sizes.begin(), sizes.end());
  }
  const std::vector<CGSize>& additionalSizes() const { return additionalSizes_; }

  // The banner view the winning creative will show in. Held weakly.
  void setBannerView(const std::shared_ptr<BannerView>& view) { bannerView_ = view; }
  const std::weak_ptr<BannerView>& bannerView() const { return bannerView_; }

 private:
  std::string configurationId_;
  CGSize primarySize_;
  std::vector<CGSize> additionalSizes_;
  std::weak_ptr<BannerView> bannerView_;
};

// Called once with the status, and an error where the status has one.
using BiddingStatusCallback = std::function<void(BiddingStatus, std::optional<Error>)>;
// Called once with the result code, and the winning targeting for `success`.
using BidResultCallback = std::function<void(BidResultCode, std::optional<Targeting>)>;

// A client of Prebid Server. Settings are process-wide: writable from any thread, read by
// every request started after the write.
class BiddingClient {
 public:
  virtual ~BiddingClient() = default;

  virtual void setAccountId(std::string accountId) = 0;
  // Set by name: a second header of the same name replaces the first.
  virtual void addCustomHeader(std::string name, std::string value) = 0;
  virtual void setTimeout(std::chrono::milliseconds timeout) = 0;
  virtual void setStatusCheckEnabled(bool enabled) = 0;
  virtual void setStatusEndpoint(std::optional<std::string> url) = 0;
  virtual void setAppBundle(std::string bundle) = 0;
  virtual BiddingSettings settings() const = 0;

  // Takes `serverUrl` as the auction endpoint and checks the server's status.
  // A URL that HttpUrl refuses is refused: the error is returned, settings stay as they
  // were and the callback is never called. Otherwise the callback runs exactly once: on
  // the HTTP client's callback queue after the status request; on the background pool,
  // with serverStatusWarning and a timed-out error, when the request has not ended
  // within the auction time-out; or during this call when no request is made
  // (check switched off, unusable status endpoint).
  virtual std::optional<Error> start(const std::string& serverUrl, const std::string& adServerVersion,
                                     BiddingStatusCallback callback) = 0;

  // Runs one auction for `unit`. The callback runs exactly once, on the main thread
  // (Services::mainThread() at the time of the call), never before this call has
  // returned; with `timedOut` at the latest when the auction time-out has passed.
  virtual void fetchDemand(BannerBidUnit unit, BidResultCallback callback) = 0;
};

}  // namespace vorlane::platform
