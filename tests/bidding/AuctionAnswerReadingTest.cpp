#include <string>

#include <gtest/gtest.h>

#include "platform/bidding/AuctionAnswer.h"
#include "platform/json/Json.h"

namespace vorlane::platform {
namespace {

const std::string kWinner =
    R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1.00","hb_bidder":"x"}}}}]}])";

std::string withPadding(std::size_t bytes) {
  return kWinner + R"(,"pad":")" + std::string(bytes, ' ') + "\"}";
}

TEST(AuctionAnswerReading, ABodyUpToTheLimitIsReadAndAboveItRefused) {
  const std::string frame = withPadding(0);
  const std::string atLimit = withPadding(kMaxAuctionAnswerBytes - frame.size());
  ASSERT_EQ(atLimit.size(), kMaxAuctionAnswerBytes);
  EXPECT_EQ(readAuctionAnswer(200, atLimit).code, BidResultCode::success);
  EXPECT_EQ(readAuctionAnswer(200, atLimit + " ").code, BidResultCode::invalidResponse);
}

TEST(AuctionAnswerReading, NestingBeyondTheDepthLimitIsAnInvalidResponse) {
  const auto nested = [](std::size_t depth) {
    return kWinner + R"(,"ext":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(readAuctionAnswer(200, nested(json::kMaxDepth - 1)).code, BidResultCode::success);
  EXPECT_EQ(readAuctionAnswer(200, nested(json::kMaxDepth)).code, BidResultCode::invalidResponse);
}

TEST(AuctionAnswerReading, ARepeatedKeyCountsWithItsLastValue) {
  const auto winnerOf = [](const std::string& body) -> std::string {
    const auto outcome = readAuctionAnswer(200, body);
    return outcome.targeting ? outcome.targeting->at("hb_bidder") : std::string(describe(outcome.code));
  };
  // The later "seatbid" replaces the earlier one.
  EXPECT_EQ(winnerOf(R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1","hb_bidder":"a"}}}}]}],)"
                     R"("seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"2","hb_bidder":"b"}}}}]}]})"),
            "b");
  // A key given twice whose last value is no string does not count, so "a" does not win.
  EXPECT_EQ(winnerOf(R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1","hb_bidder":"a","hb_pb":1}}}},)"
                     R"({"ext":{"prebid":{"targeting":{"hb_pb":"2","hb_bidder":"b"}}}}]}]})"),
            "b");
  // "ext" given twice: only the last one's targeting is read.
  EXPECT_EQ(winnerOf(R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{"hb_pb":"1","hb_bidder":"a"}}},"ext":{}}]}]})"),
            describe(BidResultCode::noBids));
}

// A NUL byte does not end the text: what follows it is read too, and is no JSON.
TEST(AuctionAnswerReading, ANulByteMakesTheAnswerInvalid) {
  EXPECT_EQ(readAuctionAnswer(200, kWinner + "}" + std::string(1, '\0') + "garbage").code,
            BidResultCode::invalidResponse);
}

}  // namespace
}  // namespace vorlane::platform
