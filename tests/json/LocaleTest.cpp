#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/adserver/AdSize.h"
#include "platform/json/Json.h"
#include "platform/ui/Geometry.h"
#include "tests/support/CommaDecimalLocale.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane {
namespace {

std::string withHeight(const std::string& height) {
  return R"({"enabled":true,"slots":[{"adUnitPath":{"path":"/1","adUnit":{"position":"top"}},"sizes":[{"height":)" +
         height + R"(,"width":320}],"sdk":{}}],"sdks":{}})";
}

// What a document reads as: its members written back, or its error in full.
std::string outcomeOf(const std::string& document) {
  const auto decoded = VorlaneConfiguration::decode(document);
  return decoded.ok() ? decoded.value().encode().value() : decoded.error().description();
}

// An app's toolkit sets the locale from the user's settings, which may write "1,5".
// Reading and every text written then stay as they are in the C locale.
TEST(UnderACommaDecimalLocale, NumbersReadAndWriteAsInTheCLocale) {
  const std::vector<std::function<std::string()>> outcomes = {
      [] { return outcomeOf(R"({"enabled":true,"slots":[],"sdks":{},"x":1.5e400})"); },
      [] { return outcomeOf(R"({"enabled":true,"slots":[],"sdks":{},"x":1.5e-400})"); },
      [] { return outcomeOf(R"({"enabled":true,"slots":[],"sdks":{},"x":[1,5]})"); },
      [] { return outcomeOf(withHeight("1.5")); },
      [] { return outcomeOf(withHeight("1e-400")); },
      [] { return outcomeOf(withHeight("9.3e18")); },
      [] { return outcomeOf(withHeight("2.5e1")); },
      [] { return outcomeOf(withHeight("1,5")); },
      [] { return platform::json::write(platform::json::Value::parse("[1.5,-0.25,1e300]")).value(); },
      [] { return platform::describe(platform::AdSize{{320, 50}, 0}); },
      [] { return platform::describe(platform::CGRect{{0.5, -2}, {1e20, 0.1}}); },
  };
  std::vector<std::string> inC;
  for (const auto& outcome : outcomes) inC.push_back(outcome());
  EXPECT_NE(inC[0].find("not valid JSON: a number beyond the range of doubles '1.5e400'"), std::string::npos);
  EXPECT_NE(inC[3].find("expected an integer but found 1.5, which is not a whole number."), std::string::npos);
  EXPECT_EQ(inC[9], "AdSize(size: (320.0, 50.0), flags: 0)");

  testing::CommaDecimalLocale locale;
  ASSERT_EQ(locale.failure(), "");
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);  // the C library reads the way the locale says
  for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i](), inC[i]) << i;
}

}  // namespace
}  // namespace vorlane
