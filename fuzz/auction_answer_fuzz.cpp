// Reads arbitrary bytes as an auction endpoint's answer, with a success and with a
// refusal status. Whatever comes in, the outcome is one code, and targeting comes with a
// win and only with one, holding the winner's two keys.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bidding/AuctionAnswer.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorlane::platform::BidResultCode;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const long status : {200L, 400L}) {
    const auto outcome = vorlane::platform::readAuctionAnswer(status, body);
    if (outcome.code == BidResultCode::success) {
      require(status == 200);
      require(outcome.targeting.has_value());
      require(outcome.targeting->count("hb_pb") == 1 && outcome.targeting->count("hb_bidder") == 1);
    } else {
      require(!outcome.targeting.has_value());
    }
  }
  return 0;
}
