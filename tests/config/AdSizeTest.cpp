/*
 * Checks how VorlaneAdSize turns its numbers into CGSize, AdSize and JSON, that those conversions
 * read width through the virtual width(), and the exact text describe gives for VorlaneAdSlot. The
 * constructor takes height before width while CGSize and AdSize put width first, and several cases
 * pin that order. The derived-size test also encodes a whole VorlaneConfiguration to show the
 * overridden number reaches the encoded sizes and that describe names the dynamic type.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/adserver/AdSize.h"
#include "platform/json/Json.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane {
namespace {

using platform::AdSize;
using platform::CGSize;

// The expected AdSize is always the CGSize with flags 0.
TEST(VorlaneAdSize, ConvertsWidthFirstWithFlagsZero) {
  struct Case {
    std::int64_t height;
    std::int64_t width;
    CGSize size;
  };
  // Conversion to double rounds to the nearest: 2^53 + 1 lies halfway and rounds to even, 2^53;
  // INT64_MAX rounds up to 2^63, while INT64_MIN is exactly -2^63.
  const std::vector<Case> cases = {
      {50, 320, {320.0, 50.0}},
      {0, 0, {0.0, 0.0}},
      {-5, -1, {-1.0, -5.0}},
      // Beyond 2^53 the nearest double.
      {1, (std::int64_t{1} << 53) + 1, {9007199254740992.0, 1.0}},
      {INT64_MIN, INT64_MAX, {9223372036854775808.0, -9223372036854775808.0}},
  };
  for (const auto& c : cases) {
    // Arguments are height then width, the same order as the Case fields.
    const VorlaneAdSize size(c.height, c.width);
    EXPECT_EQ(size.toCGSize(), c.size);
    EXPECT_EQ(size.toAdSize(), (AdSize{c.size, 0}));
  }
  // 320 by 50 is exactly the ad-server client's standard banner.
  EXPECT_EQ(VorlaneAdSize(50, 320).toAdSize(), platform::kAdSizeBanner);
}

TEST(VorlaneAdSize, ReadsAndWritesHeightThenWidth) {
  // Input keys come width first, yet toJson writes height first, so the writer, not the input,
  // fixes key order.
  const auto read = VorlaneAdSize::fromJson(R"({"width":320,"height":50})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value()->height(), 50);
  EXPECT_EQ(read.value()->width(), 320);
  EXPECT_EQ(read.value()->toJson().dump(), R"({"height":50,"width":320})");
}

// A size whose width is decided by the derived class, not by the stored number.
class FixedWidthSize : public VorlaneAdSize {
 public:
  using VorlaneAdSize::VorlaneAdSize;
  // The stored width is ignored wherever width() is called.
  std::int64_t width() const override { return 728; }
};

TEST(VorlaneAdSize, ADerivedClassDecidesTheNumbersEverywhere) {
  // Built as height 90 with stored width 320; every conversion below reports 728, so each reads
  // width through the override.
  auto size = std::make_shared<FixedWidthSize>(90, 320);
  EXPECT_EQ(size->toCGSize(), (CGSize{728, 90}));
  EXPECT_EQ(size->toAdSize(), (AdSize{{728, 90}, 0}));
  EXPECT_EQ(size->toJson().dump(), R"({"height":90,"width":728})");

  const VorlaneConfiguration configuration(
      true,
      {VorlaneAdSlot(VorlaneAdUnitPath("/p", VorlaneAdUnit("top")), {size}, VorlaneAdSlotSdkParams(std::nullopt))},
      VorlaneSdksConfig(std::nullopt, std::nullopt, std::nullopt));
  const auto bytes = configuration.encode();
  ASSERT_TRUE(bytes.ok());
  // Searches the encoded text for the sizes array alone, so the check holds whatever else encode
  // writes around it.
  EXPECT_NE(bytes.value().find(R"("sizes":[{"height":90,"width":728}])"), std::string::npos) << bytes.value();
  // describe lists sizes by their dynamic class name, not by their numbers.
  EXPECT_EQ(describe(configuration.slots()[0]),
            R"(VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: "/p", adUnit: VorlaneAdUnit(position: "top")), )"
            R"(sizes: [FixedWidthSize], sdk: VorlaneAdSlotSdkParams(prebid: nil)))");
}

TEST(VorlaneAdSlot, DescribesItselfAsSwiftWouldForALogLine) {
  const auto size = std::make_shared<VorlaneAdSize>(50, 320);
  struct Case {
    VorlaneAdSlot slot;
    std::string text;
  };
  const std::vector<Case> cases = {
      {VorlaneAdSlot(VorlaneAdUnitPath("/1/ios/app/banner", VorlaneAdUnit("top")), {size, size},
                     VorlaneAdSlotSdkParams(VorlaneAdSlotPrebidParams("imp-1"))),
       R"(VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: "/1/ios/app/banner", adUnit: VorlaneAdUnit(position: "top")), )"
       R"(sizes: [VorlaneAdSize, VorlaneAdSize], sdk: VorlaneAdSlotSdkParams(prebid: Optional(VorlaneAdSlotPrebidParams(storedImpressionPath: "imp-1")))))"},
      {VorlaneAdSlot(VorlaneAdUnitPath("", VorlaneAdUnit("")), {}, VorlaneAdSlotSdkParams(std::nullopt)),
       R"(VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: "", adUnit: VorlaneAdUnit(position: "")), )"
       R"(sizes: [], sdk: VorlaneAdSlotSdkParams(prebid: nil)))"},
      {VorlaneAdSlot(VorlaneAdUnitPath("a\"b\\c'd", VorlaneAdUnit("\n\t\r\x1b\x7f\x01\xc2\x85\xc3\xa9\xff")), {},
                     VorlaneAdSlotSdkParams(VorlaneAdSlotPrebidParams(std::string("nul\0", 4)))),
       R"(VorlaneAdSlot(adUnitPath: VorlaneAdUnitPath(path: "a\"b\\c\'d", adUnit: VorlaneAdUnit(position: "\n\t\r\u{1B}\u{7F}\u{01}\u{85})"
       "\xc3\xa9\xef\xbf\xbd"
       R"(")), sizes: [], sdk: VorlaneAdSlotSdkParams(prebid: Optional(VorlaneAdSlotPrebidParams(storedImpressionPath: "nul\0")))))"},
  };
  // Compares the whole string, so any change in spacing, punctuation or field order fails.
  for (const auto& c : cases) EXPECT_EQ(describe(c.slot), c.text);
}

}  // namespace
}  // namespace vorlane
