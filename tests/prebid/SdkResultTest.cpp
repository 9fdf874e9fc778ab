#include <gtest/gtest.h>

#include "vorlane/sdk/SdkResult.h"

namespace vorlane {
namespace {

struct DescribeCase {
  const char* name;
  SdkResult::CustomKeyValues keyValues;
  std::string expected;
};

TEST(SdkResultTest, DescribesTheMapAsSwiftPrintsIt) {
  const std::vector<DescribeCase> cases = {
      {"empty map", {}, "[:]"},
      {"one key", {{"hb_pb", {"1.20"}}}, R"(["hb_pb": ["1.20"]])"},
      {"keys in the map's order", {{"b", {"y"}}, {"a", {"x"}}}, R"(["a": ["x"], "b": ["y"]])"},
      {"several texts and none", {{"k", {"x", "y"}}, {"l", {}}}, R"(["k": ["x", "y"], "l": []])"},
      {"quotes", {{"say \"hi\"", {"\"q\""}}}, R"(["say \"hi\"": ["\"q\""]])"},
      {"backslashes", {{"a\\b", {"c:\\d\\"}}}, R"(["a\\b": ["c:\\d\\"]])"},
      {"apostrophe", {{"k", {"it's"}}}, R"(["k": ["it\'s"]])"},
      {"line breaks and tabs", {{"k", {"a\nb\r\nc\td"}}}, R"(["k": ["a\nb\r\nc\td"]])"},
      {"other controls", {{"k", {std::string("\x1B[0m\x01\x7F") + '\0'}}}, R"(["k": ["\u{1B}[0m\u{01}\u{7F}\0"]])"},
      {"non-ASCII kept", {{"ключ", {"é😀"}}}, R"(["ключ": ["é😀"]])"},
      // U+0080, U+0085 and U+009F are controls; U+00A0 (no-break space) is printable.
      {"C1 controls", {{"k", {"\u0080\u0085\u009F\u00A0"}}}, "[\"k\": [\"\\u{80}\\u{85}\\u{9F}\u00A0\"]]"},
      // A lone continuation byte, a cut sequence, an overlong '/', a surrogate, 0xFF.
      {"not UTF-8", {{"k\xFF", {"\x80|\xE2\x82|\xC0\xAF|\xED\xA0\x80|\xFF"}}},
       "[\"k\uFFFD\": [\"\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\"]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.keyValues), c.expected);
  }
}

TEST(SdkResultTest, DefaultIsNoBid) {
  EXPECT_TRUE(SdkResult().customKeyValues().empty());
  SdkResult result(SdkResult::CustomKeyValues{{"hb_pb", {"0.50"}}});
  EXPECT_EQ(result.customKeyValues().at("hb_pb"), std::vector<std::string>{"0.50"});
}

}  // namespace
}  // namespace vorlane
