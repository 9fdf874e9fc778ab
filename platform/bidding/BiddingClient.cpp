/*
 * Names bidding statuses and result codes, and sets HTTP headers by a name compared without regard
 * to ASCII case.
 */
#include "platform/bidding/BiddingClient.h"

#include <cctype>

namespace vorlane::platform {

std::string_view describe(BiddingStatus status) {
  switch (status) {
    case BiddingStatus::succeeded: return "succeeded";
    case BiddingStatus::failed: return "failed";
    case BiddingStatus::serverStatusWarning: return "serverStatusWarning";
    case BiddingStatus::serverStatusCheckingDisabled: return "serverStatusCheckingDisabled";
  }
  // Reached only for a value outside the listed cases, such as one cast from an integer.
  return "unknown";
}

std::string_view describe(BidResultCode code) {
  switch (code) {
    case BidResultCode::success: return "success";
    case BidResultCode::noBids: return "noBids";
    case BidResultCode::timedOut: return "timedOut";
    case BidResultCode::invalidSize: return "invalidSize";
    case BidResultCode::invalidConfigurationId: return "invalidConfigurationId";
    case BidResultCode::invalidAccountId: return "invalidAccountId";
    case BidResultCode::notStarted: return "notStarted";
    case BidResultCode::networkError: return "networkError";
    case BidResultCode::serverError: return "serverError";
    case BidResultCode::invalidResponse: return "invalidResponse";
  }
  return "unknown";
}

// Replaces the value of the first header whose name matches, keeping that header's own spelling;
// otherwise appends. With "content-type: a" present, setting "Content-Type" to "b" gives
// "content-type: b".
void setHeaderByName(HttpHeaders& headers, std::string name, std::string value) {
  auto sameName = [&](const std::string& other) {
    // Names of different lengths are rejected before any characters are compared.
    if (other.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(other[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  };
  // Only the first match changes; any later header of the same name keeps its value.
  for (auto& header : headers) {
    if (sameName(header.first)) {
      header.second = std::move(value);
      return;
    }
  }
  // A new header goes at the end, so the existing order is kept.
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace vorlane::platform
