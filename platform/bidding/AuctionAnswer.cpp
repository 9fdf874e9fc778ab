#include "platform/bidding/AuctionAnswer.h"

#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/json/OnDemand.h"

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

using json::Kind;
using json::ondemand::value;
using json::Reading;

// A bid's ext.prebid.targeting as the text gave it: keys in the order of their first
// appearance, each with its last value, which counts only as a string.
class TargetingMembers {
 public:
  void take(std::string_view key, std::optional<std::string> text) {
    std::size_t place = members_.size();
    if (members_.size() > kScanLimit) {
      if (auto found = places_.find(std::string(key)); found != places_.end()) place = found->second;
    } else {
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].first == key) place = i;
      }
    }
    if (place < members_.size()) {
      members_[place].second = std::move(text);
      return;
    }
    members_.emplace_back(std::string(key), std::move(text));
    if (members_.size() > kScanLimit) {
      // Past the limit every key goes into the index, the earlier ones at once.
      for (std::size_t i = places_.size(); i < members_.size(); ++i) places_.emplace(members_[i].first, i);
    }
  }

  bool empty() const { return members_.empty(); }
  bool isWinner() const { return isText("hb_pb") && isText("hb_bidder"); }

  void layOver(Targeting& into) const {
    for (const auto& [key, text] : members_) {
      if (text) into[key] = *text;
    }
  }

 private:
  // Targeting has a dozen keys, found fastest by a scan; a hostile answer's thousands
  // go through a hash table.
  static constexpr std::size_t kScanLimit = 16;

  bool isText(std::string_view key) const {
    for (const auto& [name, text] : members_) {
      if (name == key) return text.has_value();
    }
    return false;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> members_;
  std::unordered_map<std::string, std::size_t> places_;
};

// The member `key` of the object `json` read by `read`, the others only checked; when
// `json` is no object, `read` is not called.
template <class Read>
void readMember(Reading& reading, value& json, std::string_view key, Read&& read) {
  if (reading.kindOf(json) != Kind::object) return reading.skip(json);
  reading.forEachMember(json, [&](std::string_view name, value& member) {
    if (name == key) {
      read(member);
    } else {
      reading.skip(member);
    }
  });
}

// Each element of `json` read by `read`, when it is an array.
template <class Read>
void readElements(Reading& reading, value& json, Read&& read) {
  if (reading.kindOf(json) != Kind::array) return reading.skip(json);
  reading.forEachElement(json, [&](std::size_t, value& element) { read(element); });
}

// A key given twice counts with its last value, so a later "ext", "prebid" or
// "targeting" replaces the earlier one.
std::optional<TargetingMembers> readBid(Reading& reading, value& bid) {
  std::optional<TargetingMembers> targeting;
  readMember(reading, bid, "ext", [&](value& ext) {
    targeting.reset();
    readMember(reading, ext, "prebid", [&](value& prebid) {
      targeting.reset();
      readMember(reading, prebid, "targeting", [&](value& members) {
        targeting.reset();
        if (reading.kindOf(members) != Kind::object) return reading.skip(members);
        targeting.emplace();
        reading.forEachMember(members, [&](std::string_view key, value& member) {
          std::optional<std::string> text;
          if (reading.kindOf(member) == Kind::string) {
            if (auto read = reading.string(member)) text.emplace(*read);
          } else {
            reading.skip(member);
          }
          targeting->take(key, std::move(text));
        });
      });
    });
  });
  return targeting;
}

// The targeting of every bid that has some, seat by seat, in order: all that counts, so
// that a body of empty seats or bids costs no memory. A later "seatbid" or "bid" replaces
// the earlier one.
std::vector<TargetingMembers> readTargeting(Reading& reading, value& answer) {
  std::vector<TargetingMembers> all;
  readMember(reading, answer, "seatbid", [&](value& seatbids) {
    all.clear();
    readElements(reading, seatbids, [&](value& seatbid) {
      std::vector<TargetingMembers> seat;
      readMember(reading, seatbid, "bid", [&](value& bids) {
        seat.clear();
        readElements(reading, bids, [&](value& bid) {
          auto targeting = readBid(reading, bid);
          if (targeting && !targeting->empty()) seat.push_back(std::move(*targeting));
        });
      });
      std::move(seat.begin(), seat.end(), std::back_inserter(all));
    });
  });
  return all;
}

AuctionOutcome outcomeOf(const std::vector<TargetingMembers>& bids) {
  Targeting merged;
  const TargetingMembers* winner = nullptr;
  for (const auto& bid : bids) {
    bid.layOver(merged);
    if (!winner && bid.isWinner()) winner = &bid;
  }
  if (!winner) return {BidResultCode::noBids, std::nullopt};
  winner->layOver(merged);
  return {BidResultCode::success, std::move(merged)};
}

}  // namespace

namespace {

// `body` is a view or a string to be read where it lies.
template <class Body>
AuctionOutcome readAnswer(long statusCode, Body&& body) {
  const std::string_view text(body);
  if (statusCode == 204) return {BidResultCode::noBids, std::nullopt};
  const bool accepted = statusCode >= 200 && statusCode < 300;
  if (!accepted) return {readRefusal(text).value_or(BidResultCode::serverError), std::nullopt};

  if (text.size() > kMaxAuctionAnswerBytes) return {BidResultCode::invalidResponse, std::nullopt};
  Reading reading(std::forward<Body>(body));
  bool isObject = false;
  std::vector<TargetingMembers> bids;
  reading.readTop([&](value& answer) {
    isObject = reading.kindOf(answer) == Kind::object;
    bids = readTargeting(reading, answer);
  });
  // A refusal text stays a refusal whatever the status says.
  if (reading.broken()) return {readRefusal(reading.text()).value_or(BidResultCode::invalidResponse), std::nullopt};
  if (!isObject) return {BidResultCode::invalidResponse, std::nullopt};
  return outcomeOf(bids);
}

}  // namespace

AuctionOutcome readAuctionAnswer(long statusCode, std::string_view body) { return readAnswer(statusCode, body); }

AuctionOutcome readAuctionAnswer(long statusCode, std::string&& body) {
  return readAnswer(statusCode, std::move(body));
}

}  // namespace vorlane::platform
