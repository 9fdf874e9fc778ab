/*
 * Checks that readAuctionAnswer accepts an answer body of exactly kMaxAuctionAnswerBytes, and one
 * nested to a level below json::kMaxDepth. One byte or one level beyond either limit gives
 * invalidResponse. Both tests extend the same winning answer, which kWinner leaves unclosed so
 * that one more key can follow.
 */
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

TEST(AuctionAnswerLimits, ABodyUpToTheLimitIsReadAndAboveItRefused) {
  const std::string frame = withPadding(0);
  // The unpadded frame's size is subtracted so that the padding fills the body to exactly the
  // limit.
  const std::string atLimit = withPadding(kMaxAuctionAnswerBytes - frame.size());
  ASSERT_EQ(atLimit.size(), kMaxAuctionAnswerBytes);
  EXPECT_EQ(readAuctionAnswer(200, atLimit).code, BidResultCode::success);
  EXPECT_EQ(readAuctionAnswer(200, atLimit + " ").code, BidResultCode::invalidResponse);
}

TEST(AuctionAnswerLimits, NestingBeyondTheDepthLimitIsAnInvalidResponse) {
  const auto nested = [](std::size_t depth) {
    return kWinner + R"(,"ext":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(readAuctionAnswer(200, nested(json::kMaxDepth - 1)).code, BidResultCode::success);
  EXPECT_EQ(readAuctionAnswer(200, nested(json::kMaxDepth)).code, BidResultCode::invalidResponse);
}

}  // namespace
}  // namespace vorlane::platform
