/*
 * Checks how geometry values are written as text, and how a rectangle is inset and read at its
 * edges.
 */
#include <limits>

#include <gtest/gtest.h>

#include "platform/ui/Geometry.h"

namespace vorlane::platform {
namespace {

TEST(Geometry, NumbersAndShapesInTheirTextualForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case numbers[] = {
      {320, "320.0"},     {0, "0.0"},     {-62.5, "-62.5"},
      {0.1, "0.1"},       {50.25, "50.25"}, {1e20, "1e+20"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  // Whole numbers keep one decimal, very large ones switch to exponent form, and infinity prints
  // as inf.
  for (const auto& c : numbers) EXPECT_EQ(describeNumber(c.value), c.text);

  EXPECT_EQ(describe(CGPoint{35, 794}), "(35.0, 794.0)");
  EXPECT_EQ(describe(CGSize{320, 50}), "(320.0, 50.0)");
  EXPECT_EQ(describe(CGRect{{35, 794}, {320, 50.5}}), "(35.0, 794.0, 320.0, 50.5)");
  EXPECT_EQ(describe(EdgeInsets{47, 0, 34, 0}), "(top: 47.0, left: 0.0, bottom: 34.0, right: 0.0)");
}

TEST(Geometry, InsetRectAndEdges) {
  // The origin moves by left 10 and top 47; width is 390-10-20 = 360 and height is 844-47-34 =
  // 763.
  CGRect rect = insetRect(CGRect{{0, 0}, {390, 844}}, EdgeInsets{47, 10, 34, 20});
  EXPECT_EQ(rect, (CGRect{{10, 47}, {360, 763}}));
  EXPECT_EQ(rect.maxX(), 370);
  EXPECT_EQ(rect.midY(), 47 + 763 / 2.0);
  EXPECT_EQ(rect.maxY(), 810);
}

}  // namespace
}  // namespace vorlane::platform
