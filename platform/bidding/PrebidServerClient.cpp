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
#include "platform/runtime/MainThread.h"

namespace vorlane::platform {

namespace {

constexpr std::string_view kAuctionPath = "/openrtb2/auction";
constexpr std::string_view kStatusPath = "/status";

struct UrlParts {
  std::string scheme;
  std::string authority;
  std::string path;
};

bool isValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long value = std::stol(std::string(port));
  return value > 0 && value <= 65535;
}

// Only what start() needs to know: an absolute http(s) URL with a host, and its parts.
std::optional<UrlParts> splitUrl(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, schemeEnd)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return std::nullopt;

  const auto rest = url.substr(schemeEnd + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, authorityEnd);
  auto hostPort = authority;
  if (auto at = hostPort.rfind('@'); at != std::string_view::npos) hostPort = hostPort.substr(at + 1);
  std::string_view host = hostPort;
  std::string_view port;
  bool hasPort = false;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const auto close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = hostPort.substr(0, close + 1);
    const auto after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      hasPort = true;
      port = after.substr(1);
    }
  } else if (auto colon = hostPort.find(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    hasPort = true;
    port = hostPort.substr(colon + 1);
  }
  if (host.empty() || (hasPort && !isValidPort(port))) return std::nullopt;

  std::string_view path;
  if (authorityEnd != std::string_view::npos && rest[authorityEnd] == '/') {
    path = rest.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
  }
  return UrlParts{std::string(url.substr(0, schemeEnd)), std::string(authority), std::string(path)};
}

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

std::string auctionRequestBody(const BannerBidUnit& unit, const std::vector<Format>& formats,
                               const BiddingSettings& settings) {
  json::Value format = json::Value::array();
  for (const auto& f : formats) format.push_back({{"w", f.width}, {"h", f.height}});

  json::Value imp = {
      {"id", makeUuid()},
      {"banner", {{"format", std::move(format)}}},
      {"secure", 1},
      {"ext", {{"prebid", {{"storedrequest", {{"id", unit.configurationId()}}}}}}},
  };
  json::Value request = {
      {"id", makeUuid()},
      {"imp", json::Value::array({std::move(imp)})},
      {"app", {{"bundle", settings.appBundle}, {"publisher", {{"id", settings.accountId}}}}},
      {"ext",
       {{"prebid",
         {{"storedrequest", {{"id", settings.accountId}}},
          {"targeting", json::Value::object()},
          {"cache", {{"bids", json::Value::object()}}}}}}},
  };
  // Leave the server time to answer before the client gives up.
  const auto tmax = settings.timeout.count() - settings.timeout.count() / 10;
  if (tmax > 0) request["tmax"] = tmax;
  // Ids from the configuration go out as they are; bytes that are not UTF-8 become U+FFFD
  // rather than failing the request.
  return request.dump(-1, ' ', false, json::Value::error_handler_t::replace);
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

AuctionOutcome outcomeOf(const HttpResult& result, DeadlineTimer::Clock::time_point deadline) {
  if (result.error) {
    const bool late = DeadlineTimer::Clock::now() >= deadline;
    if (late || (result.error->domain == kHttpErrorDomain && result.error->code == kHttpTimedOutCode))
      return {BidResultCode::timedOut, std::nullopt};
    return {BidResultCode::networkError, std::nullopt};
  }
  if (!result.response) return {BidResultCode::networkError, std::nullopt};
  return readAuctionAnswer(result.response->statusCode, result.body.value_or(std::string()));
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

bool PrebidServerClient::isUsableServerUrl(const std::string& url) { return splitUrl(url).has_value(); }

std::string PrebidServerClient::statusUrlFor(const std::string& auctionUrl) {
  auto parts = splitUrl(auctionUrl);
  if (!parts) return {};
  std::string path = parts->path;
  if (auto at = path.find(kAuctionPath); at != std::string::npos) {
    path.replace(at, kAuctionPath.size(), kStatusPath);
  } else {
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += kStatusPath;
  }
  return parts->scheme + "://" + parts->authority + path;
}

std::optional<Error> PrebidServerClient::start(const std::string& serverUrl, const std::string& adServerVersion,
                                               BiddingStatusCallback callback) {
  if (!isUsableServerUrl(serverUrl))
    return biddingError(BiddingErrorCode::invalidServerUrl, "Invalid Prebid Server URL: " + serverUrl);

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
                                                 "Invalid Prebid Server status endpoint: " + statusUrl));
    return std::nullopt;
  }
  Services::httpClient()->get(statusUrl, settings.customHeaders, [callback = std::move(callback)](HttpResult result) {
    if (result.error) {
      callback(BiddingStatus::serverStatusWarning, std::move(result.error));
      return;
    }
    const long status = result.response ? result.response->statusCode : 0;
    if (status >= 200 && status < 300) {
      callback(BiddingStatus::succeeded, std::nullopt);
      return;
    }
    callback(BiddingStatus::serverStatusWarning,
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
  Services::httpClient()->post(
      *settings.serverUrl, std::move(headers), std::move(body), timeout,
      [fetch, deadline, timer = std::weak_ptr<DeadlineTimer>(timer_)](HttpResult result) {
        if (fetch->isFinished()) return;  // the guard has answered: a late answer is dropped
        if (auto guard = timer.lock()) guard->cancel(fetch->guard);
        fetch->finish(outcomeOf(result, deadline));
      });
  fetch->arrive();
}

}  // namespace vorlane::platform
