#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bidding/BiddingClient.h"

namespace vorlane::testing {

// A bidding client the test drives: it records what it is told, and answers starts and
// fetches only when the test says so (or as scripted). Safe across threads.
class ScriptedBiddingClient : public platform::BiddingClient {
 public:
  struct Start {
    std::string serverUrl;
    std::string adServerVersion;
  };

  // Script for start(): refuse with this error (no status, ever) ...
  void refuseStartWith(platform::Error error);
  // ... or report this status during the call. Without either, the status waits for
  // reportStatus().
  void reportDuringStart(platform::BiddingStatus status, std::optional<platform::Error> error);
  // Calls the status callback of the last start() held, on the calling thread.
  void reportStatus(platform::BiddingStatus status, std::optional<platform::Error> error);

  // Names of the setting and start calls, in order ("setAccountId", "addCustomHeader",
  // "setTimeout", "setStatusCheckEnabled", "setStatusEndpoint", "setAppBundle", "start").
  std::vector<std::string> calls() const;
  std::vector<Start> starts() const;

  std::size_t fetchCount() const;
  platform::BannerBidUnit fetchedUnit(std::size_t index) const;
  // Answers the fetch as the real client does: posted to the main thread.
  void answerFetch(std::size_t index, platform::BidResultCode code,
                   std::optional<platform::Targeting> targeting = std::nullopt);

  void setAccountId(std::string accountId) override;
  void addCustomHeader(std::string name, std::string value) override;
  void setTimeout(std::chrono::milliseconds timeout) override;
  void setStatusCheckEnabled(bool enabled) override;
  void setStatusEndpoint(std::optional<std::string> url) override;
  void setAppBundle(std::string bundle) override;
  platform::BiddingSettings settings() const override;
  std::optional<platform::Error> start(const std::string& serverUrl, const std::string& adServerVersion,
                                       platform::BiddingStatusCallback callback) override;
  void fetchDemand(platform::BannerBidUnit unit, platform::BidResultCallback callback) override;

 private:
  struct Fetch {
    platform::BannerBidUnit unit;
    platform::BidResultCallback callback;
  };

  mutable std::mutex mutex_;
  platform::BiddingSettings settings_;
  std::vector<std::string> calls_;
  std::vector<Start> starts_;
  std::optional<platform::Error> refusal_;
  std::optional<std::pair<platform::BiddingStatus, std::optional<platform::Error>>> statusDuringStart_;
  platform::BiddingStatusCallback heldStatus_;
  std::vector<Fetch> fetches_;
};

}  // namespace vorlane::testing
