#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bidding/BiddingClient.h"

namespace vorlane::platform {

struct AuctionOutcome {
  BidResultCode code = BidResultCode::noBids;
  std::optional<Targeting> targeting;  // only with `success`

  friend bool operator==(const AuctionOutcome&, const AuctionOutcome&) = default;
};

// What an answer of the auction endpoint that arrived (a status and a body) means.
// 204, or 2xx JSON without a winning bid, is no bid. From 2xx JSON: the winner is the
// first bid, walking seatbid[] and bid[] in order, whose ext.prebid.targeting holds
// both "hb_pb" and "hb_bidder"; the targeting is the string values of every bid's
// targeting merged in order, with the winner's laid over them. Everything else in the
// answer ("ext" above all, whose value types differ between servers) is ignored.
// A refusal ("Invalid request: ...") is read by what it names; another non-2xx answer is
// a server error; a 2xx body that is not a JSON object is an invalid response.
// A 2xx body above kMaxAuctionAnswerBytes is an invalid response, neither read nor copied:
// room for bids whose markup runs to megabytes, not for a body that floods memory.
inline constexpr std::size_t kMaxAuctionAnswerBytes = std::size_t{8} << 20;

AuctionOutcome readAuctionAnswer(long statusCode, std::string_view body);
// The same, reading a body that may be megabytes where it lies rather than a copy of it.
AuctionOutcome readAuctionAnswer(long statusCode, std::string&& body);

}  // namespace vorlane::platform
