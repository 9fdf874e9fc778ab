/*
 * Implements a bidding client for tests. The setters record each call's name and update one
 * settings object. start() records its arguments, then returns the scripted refusal, reports the
 * scripted status at once, or keeps the callback until reportStatus(). fetchDemand() only stores
 * each unit with its callback until answerFetch(). Every member takes one mutex, and callbacks are
 * taken out under it but invoked only after it is released, so a callback that calls back into the
 * client does not deadlock.
 */
#include "tests/support/ScriptedBiddingClient.h"

#include <stdexcept>

#include "platform/Services.h"
#include "platform/runtime/MainThread.h"

namespace vorlane::testing {

void ScriptedBiddingClient::refuseStartWith(platform::Error error) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(error);
}

// The stored status is copied, not consumed, at each start(), so every later start() reports it
// too.
void ScriptedBiddingClient::reportDuringStart(platform::BiddingStatus status, std::optional<platform::Error> error) {
  std::lock_guard lock(mutex_);
  statusDuringStart_.emplace(status, std::move(error));
}

void ScriptedBiddingClient::reportStatus(platform::BiddingStatus status, std::optional<platform::Error> error) {
  // Taking the callback out and nulling it under the lock lets each held start be answered once; a
  // second reportStatus() finds it empty and throws. The explicit null matters because a
  // moved-from std::function is left in an unspecified state.
  platform::BiddingStatusCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = std::move(heldStatus_);
    heldStatus_ = nullptr;
  }
  if (!callback) throw std::logic_error("no start() is waiting for a status");
  // Runs on the caller's thread, unlike answerFetch(), and outside the lock so the callback may
  // call into the client.
  callback(status, std::move(error));
}

std::vector<std::string> ScriptedBiddingClient::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<ScriptedBiddingClient::Start> ScriptedBiddingClient::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::size_t ScriptedBiddingClient::fetchCount() const {
  std::lock_guard lock(mutex_);
  return fetches_.size();
}

platform::BannerBidUnit ScriptedBiddingClient::fetchedUnit(std::size_t index) const {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range for an index past the fetches made so far.
  return fetches_.at(index).unit;
}

void ScriptedBiddingClient::answerFetch(std::size_t index, platform::BidResultCode code,
                                        std::optional<platform::Targeting> targeting) {
  platform::BidResultCallback callback;
  {
    std::lock_guard lock(mutex_);
    // Same take-and-null pattern as reportStatus(): answering one index twice throws logic_error.
    callback = std::move(fetches_.at(index).callback);
    fetches_.at(index).callback = nullptr;
  }
  if (!callback) throw std::logic_error("fetch already answered");
  // The callback runs only when the main thread's loop runs this task, so a test sees the answer's
  // effect after it drives that loop.
  platform::Services::mainThread()->post(
      [callback = std::move(callback), code, targeting = std::move(targeting)]() mutable {
        callback(code, std::move(targeting));
      });
}

void ScriptedBiddingClient::setAccountId(std::string accountId) {
  std::lock_guard lock(mutex_);
  calls_.push_back("setAccountId");
  settings_.accountId = std::move(accountId);
}

void ScriptedBiddingClient::addCustomHeader(std::string name, std::string value) {
  std::lock_guard lock(mutex_);
  calls_.push_back("addCustomHeader");
  platform::setHeaderByName(settings_.customHeaders, std::move(name), std::move(value));
}

void ScriptedBiddingClient::setTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  calls_.push_back("setTimeout");
  settings_.timeout = timeout;
}

void ScriptedBiddingClient::setStatusCheckEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  calls_.push_back("setStatusCheckEnabled");
  settings_.statusCheckEnabled = enabled;
}

void ScriptedBiddingClient::setStatusEndpoint(std::optional<std::string> url) {
  std::lock_guard lock(mutex_);
  calls_.push_back("setStatusEndpoint");
  settings_.statusEndpoint = std::move(url);
}

void ScriptedBiddingClient::setAppBundle(std::string bundle) {
  std::lock_guard lock(mutex_);
  calls_.push_back("setAppBundle");
  settings_.appBundle = std::move(bundle);
}

platform::BiddingSettings ScriptedBiddingClient::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::optional<platform::Error> ScriptedBiddingClient::start(const std::string& serverUrl,
                                                            const std::string& adServerVersion,
                                                            platform::BiddingStatusCallback callback) {
  std::optional<std::pair<platform::BiddingStatus, std::optional<platform::Error>>> now;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("start");
    starts_.push_back({serverUrl, adServerVersion});
    // A refusal returns before the server URL and version reach settings_, and the callback is
    // dropped, so no status ever follows; the call still appears in calls_ and starts_.
    if (refusal_) return refusal_;
    settings_.serverUrl = serverUrl;
    settings_.adServerVersion = adServerVersion;
    // A scripted status wins over holding, so the callback is not kept. Holding replaces any
    // earlier held callback, so only the last start() can be answered by reportStatus().
    if (statusDuringStart_)
      now = statusDuringStart_;
    else
      heldStatus_ = std::move(callback);
  }
  // Invoked after the lock is released but before start() returns, so the caller sees the status
  // during its own call.
  if (now) callback(now->first, now->second);
  return std::nullopt;
}

void ScriptedBiddingClient::fetchDemand(platform::BannerBidUnit unit, platform::BidResultCallback callback) {
  std::lock_guard lock(mutex_);
  // Indices follow call order; they are what fetchedUnit() and answerFetch() take.
  fetches_.push_back({std::move(unit), std::move(callback)});
}

}  // namespace vorlane::testing
