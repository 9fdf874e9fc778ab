#include "platform/bidding/AuctionAnswer.h"

#include "platform/json/Json.h"

namespace vorlane::platform {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The texts Prebid Server writes when it refuses a request.
std::optional<BidResultCode> readRefusal(std::string_view body) {
  if (!contains(body, "Invalid request")) return std::nullopt;
  if (contains(body, "Stored Imp")) return BidResultCode::invalidConfigurationId;
  if (contains(body, "Stored Request")) return BidResultCode::invalidAccountId;
  if (contains(body, "banner.format")) return BidResultCode::invalidSize;
  // "...discard requests without a valid Account ID", "...has disabled Account ID: x"
  if (contains(body, "Account ID")) return BidResultCode::invalidAccountId;
  return BidResultCode::serverError;
}

// The string values of a bid's ext.prebid.targeting; null when it has none.
const json::Value* targetingOf(const json::Value& bid) {
  if (!bid.is_object()) return nullptr;
  auto ext = bid.find("ext");
  if (ext == bid.end() || !ext->is_object()) return nullptr;
  auto prebid = ext->find("prebid");
  if (prebid == ext->end() || !prebid->is_object()) return nullptr;
  auto targeting = prebid->find("targeting");
  if (targeting == prebid->end() || !targeting->is_object()) return nullptr;
  return &*targeting;
}

void layOver(Targeting& into, const json::Value& targeting) {
  for (const auto& [key, value] : targeting.items()) {
    if (value.is_string()) into[key] = value.get<std::string>();
  }
}

AuctionOutcome readBids(const json::Value& answer) {
  auto seatbids = answer.find("seatbid");
  if (seatbids == answer.end() || !seatbids->is_array()) return {BidResultCode::noBids, std::nullopt};
  Targeting merged;
  const json::Value* winner = nullptr;
  for (const auto& seatbid : *seatbids) {
    if (!seatbid.is_object()) continue;
    auto bids = seatbid.find("bid");
    if (bids == seatbid.end() || !bids->is_array()) continue;
    for (const auto& bid : *bids) {
      const json::Value* targeting = targetingOf(bid);
      if (!targeting) continue;
      layOver(merged, *targeting);
      if (!winner) {
        auto pb = targeting->find("hb_pb");
        auto bidder = targeting->find("hb_bidder");
        if (pb != targeting->end() && pb->is_string() && bidder != targeting->end() && bidder->is_string())
          winner = targeting;
      }
    }
  }
  if (!winner) return {BidResultCode::noBids, std::nullopt};
  layOver(merged, *winner);
  return {BidResultCode::success, std::move(merged)};
}

}  // namespace

AuctionOutcome readAuctionAnswer(long statusCode, std::string_view body) {
  if (statusCode == 204) return {BidResultCode::noBids, std::nullopt};
  const bool accepted = statusCode >= 200 && statusCode < 300;
  if (!accepted) return {readRefusal(body).value_or(BidResultCode::serverError), std::nullopt};

  if (body.size() > kMaxAuctionAnswerBytes) return {BidResultCode::invalidResponse, std::nullopt};
  auto answer = json::parse(body);
  if (!answer.ok() || !answer.value().is_object()) {
    // A refusal text stays a refusal whatever the status says.
    if (answer.ok()) return {BidResultCode::invalidResponse, std::nullopt};
    return {readRefusal(body).value_or(BidResultCode::invalidResponse), std::nullopt};
  }
  return readBids(answer.value());
}

}  // namespace vorlane::platform
