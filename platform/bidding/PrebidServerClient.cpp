#include "platform/bidding/PrebidServerClient.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/Services.h"
#include "platform/bidding/AuctionAnswer.h"
#include "platform/bidding/DeadlineTimer.h"
#include "platform/json/Json.h"
#include "platform/net/Url.h"
#include "platform/runtime/BackgroundPool.h"
#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

namespace {

constexpr std::string_view kAuctionPath = "/openrtb2/auction";
constexpr std::string_view kStatusPath = "/status";

std::string makeUuid() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<unsigned> nibble(0, 15);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    unsigned value = nibble(engine);
    if (i == 12) value = 4;                  // version 4: random
    if (i == 16) value = 8 | (value & 3);    // variant 10xx
    out += kHex[value];
  }
  return out;
}

bool isBlank(std::string_view text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

struct Format {
  long width;
  long height;
  bool operator==(const Format&) const = default;
};

// Whole points for OpenRTB; empty when a size is negative or cannot be one.
std::optional<Format> toFormat(CGSize size) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
  if (size.width < 0 || size.height < 0 || size.width > kMax || size.height > kMax) return std::nullopt;
  return Format{std::lround(size.width), std::lround(size.height)};
}

std::optional<std::vector<Format>> formatsOf(const BannerBidUnit& unit) {
  std::vector<Format> formats;
  auto add = [&](CGSize size) {
    auto format = toFormat(size);
    if (!format) return false;
    for (const auto& known : formats)
      if (known == *format) return true;
    formats.push_back(*format);
    return true;
  };
  if (!add(unit.primarySize())) return std::nullopt;
  for (const auto& size : unit.additionalSizes())
    if (!add(size)) return std::nullopt;
  return formats;
}

// Written straight into the text: a tree of the same request costs a few dozen
// allocations per auction.
std::string auctionRequestBody(const BannerBidUnit& unit, const std::vector<Format>& formats,
                               const BiddingSettings& settings) {
  std::string out;
  out.reserve(384 + 24 * formats.size() + unit.configurationId().size() + 2 * settings.accountId.size() +
              settings.appBundle.size());
  out += R"({"id":)";
  out += '"' + makeUuid() + '"';
  out += R"(,"imp":[{"id":)";
  out += '"' + makeUuid() + '"';
  out += R"(,"banner":{"format":[)";
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) out += ',';
    out += R"({"w":)" + std::to_string(formats[i].width) + R"(,"h":)" + std::to_string(formats[i].height) + '}';
  }
  out += R"(]},"secure":1,"ext":{"prebid":{"storedrequest":{"id":)";
  // Ids from the configuration go out as they are; bytes that are not UTF-8 become U+FFFD
  // rather than failing the request.
  json::writeString(unit.configurationId(), out, json::InvalidUtf8::replace);
  out += R"(}}}}],"app":{"bundle":)";
  json::writeString(settings.appBundle, out, json::InvalidUtf8::replace);
  out += R"(,"publisher":{"id":)";
  json::writeString(settings.accountId, out, json::InvalidUtf8::replace);
  out += R"(}},"ext":{"prebid":{"storedrequest":{"id":)";
  json::writeString(settings.accountId, out, json::InvalidUtf8::replace);
  out += R"(},"targeting":{},"cache":{"bids":{}}}})";
  // Leave the server time to answer before the client gives up.
  const auto tmax = settings.timeout.count() - settings.timeout.count() / 10;
  if (tmax > 0) out += R"(,"tmax":)" + std::to_string(tmax);
  out += '}';
  return out;
}

// One fetch, from the call to the report on the main thread. It reports once both the
// outcome is known and fetchDemand has returned, whichever comes last.
struct PendingFetch {
  PendingFetch(std::shared_ptr<MainThread> mainThread, BidResultCallback callback, BannerBidUnit unit)
      : mainThread(std::move(mainThread)), callback(std::move(callback)), unit(std::move(unit)) {}

  // The first outcome wins; later ones (a late answer, the guard) are dropped.
  bool finish(AuctionOutcome result) {
    if (finished.exchange(true, std::memory_order_acq_rel)) return false;
    outcome = std::move(result);
    arrive();
    return true;
  }
  bool isFinished() const { return finished.load(std::memory_order_acquire); }

  void arrive() {
    if (gate.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    mainThread->post([callback = std::move(callback), outcome = std::move(outcome)]() mutable {
      callback(outcome.code, std::move(outcome.targeting));
    });
  }

  std::shared_ptr<MainThread> mainThread;
  BidResultCallback callback;
  BannerBidUnit unit;  // held until the report, as the view link promises
  std::atomic<bool> finished{false};
  std::atomic<int> gate{2};
  AuctionOutcome outcome;
  DeadlineTimer::Id guard = 0;
};

AuctionOutcome outcomeOf(HttpResult result, DeadlineTimer::Clock::time_point deadline) {
  if (result.error) {
    const bool late = DeadlineTimer::Clock::now() >= deadline;
    if (late || (result.error->domain == kHttpErrorDomain && result.error->code == kHttpTimedOutCode))
      return {BidResultCode::timedOut, std::nullopt};
    return {BidResultCode::networkError, std::nullopt};
  }
  if (!result.response) return {BidResultCode::networkError, std::nullopt};
  // Read where it lies: the body may be megabytes, and its size is judged before anything else.
  return readAuctionAnswer(result.response->statusCode, result.body ? std::move(*result.body) : std::string());
}

// One status check: the first of its answer and its guard reports.
struct StatusCheck {
  explicit StatusCheck(BiddingStatusCallback callback) : callback(std::move(callback)) {}

  void finish(BiddingStatus status, std::optional<Error> error) {
    if (finished.exchange(true, std::memory_order_acq_rel)) return;
    auto report = std::move(callback);
    report(status, std::move(error));
  }
  bool isFinished() const { return finished.load(std::memory_order_acquire); }

  BiddingStatusCallback callback;
  std::atomic<bool> finished{false};
  DeadlineTimer::Id guard = 0;
};

// A check that got no answer within the auction time-out.
void reportTimedOut(const std::shared_ptr<StatusCheck>& check, const std::string& statusUrl) {
  Error timedOut{kHttpErrorDomain, kHttpTimedOutCode, "The request timed out.", {}};
  timedOut.userInfo.emplace_back("NSErrorFailingURLStringKey", redactedUrl(statusUrl));
  // On the pool, as the contract says: the callback may be slow, and the timer's thread
  // serves every guard.
  Services::backgroundPool()->post([check, timedOut = std::move(timedOut)]() mutable {
    check->finish(BiddingStatus::serverStatusWarning, std::move(timedOut));
  });
}

Error biddingError(BiddingErrorCode code, std::string description) {
  return Error{kBiddingErrorDomain, static_cast<long>(code), std::move(description), {}};
}

}  // namespace

PrebidServerClient::PrebidServerClient() : timer_(std::make_shared<DeadlineTimer>()) {
  settings_.appBundle = program_invocation_short_name;
}

PrebidServerClient::~PrebidServerClient() = default;

void PrebidServerClient::setAccountId(std::string accountId) {
  std::lock_guard lock(mutex_);
  settings_.accountId = std::move(accountId);
}

void PrebidServerClient::addCustomHeader(std::string name, std::string value) {
  std::lock_guard lock(mutex_);
  setHeaderByName(settings_.customHeaders, std::move(name), std::move(value));
}

void PrebidServerClient::setTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  settings_.timeout = timeout;
}

void PrebidServerClient::setStatusCheckEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  settings_.statusCheckEnabled = enabled;
}

void PrebidServerClient::setStatusEndpoint(std::optional<std::string> url) {
  std::lock_guard lock(mutex_);
  settings_.statusEndpoint = std::move(url);
}

void PrebidServerClient::setAppBundle(std::string bundle) {
  std::lock_guard lock(mutex_);
  settings_.appBundle = std::move(bundle);
}

BiddingSettings PrebidServerClient::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool PrebidServerClient::isUsableServerUrl(const std::string& url) { return HttpUrl::parse(url).usable(); }

std::string PrebidServerClient::statusUrlFor(const std::string& auctionUrl) {
  const HttpUrl url = HttpUrl::parse(auctionUrl);
  if (!url.usable()) return {};
  std::string path = url.path();
  if (auto at = path.find(kAuctionPath); at != std::string::npos) {
    path.replace(at, kAuctionPath.size(), kStatusPath);
  } else {
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += kStatusPath;
  }
  return url.withPathOnly(path);
}

std::optional<Error> PrebidServerClient::start(const std::string& serverUrl, const std::string& adServerVersion,
                                               BiddingStatusCallback callback) {
  if (!isUsableServerUrl(serverUrl))
    return biddingError(BiddingErrorCode::invalidServerUrl,
                        "Invalid Prebid Server URL: " + redactedUrl(serverUrl));

  BiddingSettings settings;
  {
    std::lock_guard lock(mutex_);
    settings_.serverUrl = serverUrl;
    settings_.adServerVersion = adServerVersion;
    settings = settings_;
  }
  if (!settings.statusCheckEnabled) {
    callback(BiddingStatus::serverStatusCheckingDisabled, std::nullopt);
    return std::nullopt;
  }
  const std::string statusUrl = settings.statusEndpoint ? *settings.statusEndpoint : statusUrlFor(serverUrl);
  if (!isUsableServerUrl(statusUrl)) {
    callback(BiddingStatus::failed, biddingError(BiddingErrorCode::invalidStatusEndpoint,
                                                 "Invalid Prebid Server status endpoint: " + redactedUrl(statusUrl)));
    return std::nullopt;
  }
  // Ends at the auction time-out at the latest: a server that accepts and never answers,
  // or trickles, must hold neither the start's report nor a connection.
  auto check = std::make_shared<StatusCheck>(std::move(callback));
  const auto timeout = std::max(settings.timeout, std::chrono::milliseconds(1));
  const auto deadline = DeadlineTimer::Clock::now() + timeout;
  check->guard = timer_->schedule(deadline, [check, statusUrl] { reportTimedOut(check, statusUrl); });
  // The request is given the guard's time-out, and whichever of the two sees it first
  // reports it the same way.
  Services::httpClient()->get(
      statusUrl, settings.customHeaders, timeout,
      [check, statusUrl, timer = std::weak_ptr<DeadlineTimer>(timer_)](HttpResult result) {
        if (check->isFinished()) return;  // the guard has answered
        if (auto guard = timer.lock()) guard->cancel(check->guard);
        if (result.error && result.error->domain == kHttpErrorDomain && result.error->code == kHttpTimedOutCode)
          return reportTimedOut(check, statusUrl);
        if (result.error) return check->finish(BiddingStatus::serverStatusWarning, std::move(result.error));
        const long status = result.response ? result.response->statusCode : 0;
        if (status >= 200 && status < 300) return check->finish(BiddingStatus::succeeded, std::nullopt);
        check->finish(BiddingStatus::serverStatusWarning,
                      Error{kBiddingErrorDomain, status,
                            "Prebid Server status check answered HTTP status " + std::to_string(status), {}});
      });
  return std::nullopt;
}

void PrebidServerClient::fetchDemand(BannerBidUnit unit, BidResultCallback callback) {
  const BiddingSettings settings = this->settings();
  auto fetch = std::make_shared<PendingFetch>(Services::mainThread(), std::move(callback), std::move(unit));

  auto precheck = [&]() -> std::optional<BidResultCode> {
    if (!formatsOf(fetch->unit)) return BidResultCode::invalidSize;
    if (isBlank(fetch->unit.configurationId())) return BidResultCode::invalidConfigurationId;
    if (isBlank(settings.accountId)) return BidResultCode::invalidAccountId;
    if (!settings.serverUrl) return BidResultCode::notStarted;
    return std::nullopt;
  };
  if (auto refused = precheck()) {
    fetch->finish({*refused, std::nullopt});
    fetch->arrive();
    return;
  }

  HttpHeaders headers{{"Content-Type", "application/json"}};
  for (const auto& [name, value] : settings.customHeaders) setHeaderByName(headers, name, value);
  std::string body = auctionRequestBody(fetch->unit, *formatsOf(fetch->unit), settings);

  const auto timeout = std::max(settings.timeout, std::chrono::milliseconds(1));
  const auto deadline = DeadlineTimer::Clock::now() + timeout;
  fetch->guard = timer_->schedule(deadline, [fetch] { fetch->finish({BidResultCode::timedOut, std::nullopt}); });
  // The completion only reads the answer and posts to the main thread.
  Services::httpClient()->postFromTransferThread(
      *settings.serverUrl, std::move(headers), std::move(body), timeout,
      [fetch, deadline, timer = std::weak_ptr<DeadlineTimer>(timer_)](HttpResult result) {
        if (fetch->isFinished()) return;  // the guard has answered: a late answer is dropped
        if (auto guard = timer.lock()) guard->cancel(fetch->guard);
        fetch->finish(outcomeOf(std::move(result), deadline));
      });
  fetch->arrive();
}

}  // namespace vorlane::platform
