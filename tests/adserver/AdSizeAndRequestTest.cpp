/*
 * Checks the value types of the ad server layer without a backend or main loop: the text
 * `describe` gives an `AdSize`, the anchored adaptive size for a width, the boxing round trip,
 * `AdRequest` custom targeting copied in and out, and the shared `MobileAds` version. Each test is
 * table-driven or a short sequence of expectations on one object.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adserver/AdRequest.h"
#include "platform/adserver/AdSize.h"
#include "platform/adserver/MobileAds.h"

namespace vorlane::platform {
namespace {

TEST(AdSize, DefaultTextualForm) {
  struct Case {
    AdSize size;
    const char* text;
  };
  // Whole numbers still print one decimal ("320.0"), while fractions keep all their digits
  // ("50.25").
  const Case cases[] = {
      {kAdSizeBanner, "AdSize(size: (320.0, 50.0), flags: 0)"},
      {{{320.5, 50.25}, 0}, "AdSize(size: (320.5, 50.25), flags: 0)"},
      {{{390, 61}, kAdSizeFlagAnchoredAdaptive}, "AdSize(size: (390.0, 61.0), flags: 1)"},
      {kAdSizeInvalid, "AdSize(size: (0.0, 0.0), flags: 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.size), c.text);
}

TEST(AdSize, AnchoredAdaptiveHeightFollowsTheWidthWithinLimits) {
  struct Case {
    double width;
    AdSize expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The height grows with the width but is clamped to 50..90, and a zero, negative, NaN or
  // infinite width gives `kAdSizeInvalid` instead of a size.
  const Case cases[] = {
      {320, {{320, 50}, kAdSizeFlagAnchoredAdaptive}},
      {390, {{390, 61}, kAdSizeFlagAnchoredAdaptive}},  // 60.94 rounds up
      {100, {{100, 50}, kAdSizeFlagAnchoredAdaptive}},  // never below 50
      {844, {{844, 90}, kAdSizeFlagAnchoredAdaptive}},  // never above 90
      {0, kAdSizeInvalid},
      {-320, kAdSizeInvalid},
      {std::nan(""), kAdSizeInvalid},
      {inf, kAdSizeInvalid},
  };
  for (const auto& c : cases) {
    // Labels a failure with the width of the case that failed.
    SCOPED_TRACE(c.width);
    EXPECT_EQ(currentOrientationAnchoredAdaptiveBannerAdSize(c.width), c.expected);
  }
}

TEST(AdSize, BoxingKeepsTheSize) {
  AdSize size{{300, 250}, 0};
  EXPECT_EQ(adSizeFromValue(valueFromAdSize(size)), size);
  // Different sizes must box to different values, so the round trip cannot pass with a constant.
  EXPECT_NE(valueFromAdSize(size), valueFromAdSize(kAdSizeBanner));
}

TEST(AdRequest, HasNoTargetingUntilSetAndKeepsItsOwnCopy) {
  std::shared_ptr<AdRequest> request = AdManagerRequest::create();
  EXPECT_EQ(request->customTargeting(), std::nullopt);

  CustomTargeting targeting{{"hb_pb", std::vector<std::string>{"1.20"}},
                            {"hb_sizes", std::vector<std::string>{"320x50", "300x250"}},
                            {"empty", std::vector<std::string>{}},
                            {"page", std::string("home")}};
  // Changing or erasing entries of `targeting` afterwards must not reach the request: it still
  // holds "1.20" and all four keys.
  request->setCustomTargeting(targeting);
  targeting["hb_pb"] = std::vector<std::string>{"9.99"};
  targeting.erase("page");

  auto stored = request->customTargeting();
  ASSERT_TRUE(stored.has_value());
  // Four, not three: the key with an empty vector is kept as an entry.
  EXPECT_EQ(stored->size(), 4u);
  EXPECT_EQ(stored->at("hb_pb"), CustomTargetingValue(std::vector<std::string>{"1.20"}));
  EXPECT_EQ(stored->at("empty"), CustomTargetingValue(std::vector<std::string>{}));

  (*stored)["added"] = std::string("x");  // the returned map is a copy too
  EXPECT_EQ(request->customTargeting()->count("added"), 0u);

  // `std::nullopt` clears the targeting back to the unset state.
  request->setCustomTargeting(std::nullopt);
  EXPECT_EQ(request->customTargeting(), std::nullopt);
}

TEST(MobileAds, VersionNumber) {
  // The extra parentheses keep the macro from splitting the braced initializer at its commas.
  EXPECT_EQ(MobileAds::shared().versionNumber(), (VersionNumber{11, 13, 0}));
  EXPECT_EQ(describe(MobileAds::shared().versionNumber()),
            "VersionNumber(majorVersion: 11, minorVersion: 13, patchVersion: 0)");
  // `shared()` hands back the same object on every call.
  EXPECT_EQ(&MobileAds::shared(), &MobileAds::shared());
}

}  // namespace
}  // namespace vorlane::platform
