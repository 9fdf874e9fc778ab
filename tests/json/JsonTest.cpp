#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json/Json.h"
#include "platform/json/OnDemand.h"
#include "platform/json/Utf8.h"

namespace vorlane::platform::json {
namespace {

std::string nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// Reads `text` whole, keeping nothing: the error when it is not one JSON value.
std::optional<Error> faultOf(std::string_view text) {
  Reading reading(text);
  reading.readTop([&](ondemand::value& value) { reading.skip(value); });
  if (reading.broken()) return reading.error();
  return std::nullopt;
}

TEST(JsonReading, RefusesWhatIsNotJsonWithAReadableError) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"white space only", " \n\t\r"},
      {"a byte order mark only", "\xEF\xBB\xBF"},
      {"half a byte order mark", "\xEF\xBB{}"},
      {"unclosed object", "{"},
      {"unclosed array", "[1,[2]"},
      {"extra close", "[1]]"},
      {"bad literals", "[tru]"},
      {"literal with a tail", "[nullx]"},
      {"capital literal", "[True]"},
      {"trailing comma in an array", "[1,]"},
      {"trailing comma in an object", R"({"a":1,})"},
      {"missing comma", "[1 2]"},
      {"missing colon", R"({"a" 1})"},
      {"key not a string", "{1:2}"},
      {"second value", "[1] [2]"},
      {"comment", "/* note */ {}"},
      {"single quotes", "{'a':1}"},
      {"form feed as space", "[1,\f2]"},
      {"control character in a string", "\"a\tb\""},
      {"unknown escape", R"("\q")"},
      {"short unicode escape", R"("\u12")"},
      {"lone escaped surrogate", R"("\ud800")"},
      {"number beyond double", "1e400"},
      {"400 digits", std::string(400, '7')},
      {"leading zero", "[01]"},
      {"plus sign", "[+1]"},
      {"bare minus", "[-]"},
      {"fraction without digits", "[1.]"},
      {"fraction without integer", "[.5]"},
      {"exponent without digits", "[1e]"},
      {"hexadecimal", "[0x10]"},
      {"NaN", "[NaN]"},
      {"NUL after the value", std::string("{}\0{}", 5)},
      {"NUL in a string", std::string("\"a\0b\"", 5)},
      {"stray byte outside strings", "[1, \xff]"},
      {"broken sequence in a string", "{\"a\": \"\xc3\x28\"}"},
      {"overlong slash", "\"\xc0\xaf\""},
      {"encoded surrogate", "\"\xed\xa0\x80\""},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\""},
      {"truncated at the end", "\"\xe2\x82"},
      {"a control character after a megabyte", "[\"" + std::string(1 << 20, 'x') + "\x01\"]"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto error = faultOf(text);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kJsonErrorDomain);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::dataCorrupted));
    EXPECT_TRUE(error->localizedDescription.starts_with("The given data was not valid JSON: "))
        << error->localizedDescription;
    EXPECT_LT(error->localizedDescription.size(), 200u);
    EXPECT_EQ(firstInvalidUtf8(error->localizedDescription), error->localizedDescription.size());
    EXPECT_TRUE(error->userInfo.empty());
  }
}

TEST(JsonReading, ReadsEveryJsonValue) {
  const std::vector<std::string> texts = {
      "{}", "[]", "0", "-0", "-0.0e-0", "1E+2", "1e308", "1e-400", "123456789012345678901234567890",
      "true", "false", "null", R"("")", " \n[ 1 , {\"a\" : [ ] } ]\r\t",
      "\xEF\xBB\xBF{}",  // a byte order mark first
      R"({"a":1,"a":2})",
      "\"k\xc3\xa9y \xf0\x9f\x98\x80 \\u00e9 \\ud83d\\ude00 \\u0000 \\\" \\\\ \\/ \\b\\f\\n\\r\\t\"",
  };
  for (const auto& text : texts) {
    const auto error = faultOf(text);
    EXPECT_FALSE(error.has_value()) << text << ": " << error->localizedDescription;
  }
}

// Up to kMaxDepth levels are read; more, however many, is refused as not JSON.
TEST(JsonReading, NestingUpToTheLimitIsReadAndBeyondItRefused) {
  const auto levels = [](std::size_t depth) {  // each exactly `depth` levels; depth even
    return std::vector<std::string>{
        nested(depth, "[", "1", "]"),
        nested(depth - 1, R"({"a":)", "{}", "}"),
        nested(depth / 2, R"([{"k":)", "0", "}]"),
        nested(depth - 1, R"({"a":)", "[]", R"(,"b":1,"c":2})"),
    };
  };
  for (const auto& text : levels(kMaxDepth)) EXPECT_FALSE(faultOf(text).has_value());
  for (const std::size_t depth : {kMaxDepth + 2, std::size_t{100'000}}) {
    for (const auto& text : levels(depth)) {
      const auto error = faultOf(text);
      ASSERT_TRUE(error.has_value()) << depth;
      EXPECT_NE(error->localizedDescription.find("nested deeper"), std::string::npos);
    }
  }
  EXPECT_TRUE(faultOf(nested(kMaxDepth, "[", "", "")).has_value());  // unclosed
}

TEST(JsonWrite, WritesWhatNlohmannsDumpWrites) {
  Value object = Value::object();
  object["z"] = 1;
  object["a"] = Value::array({Value::object(), Value::array(), nullptr, true, false});
  object["text"] = std::string("quote\" backslash\\ slash/ \b\f\n\r\t \x01\x1f\x7f \xc3\xa9 \xf0\x9f\x98\x80") +
                   std::string(1, '\0');
  object["numbers"] = Value::array({std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::uint64_t>::max(), 0, -1, 0.1, 50.0,
                                    -0.0, 1e300, 2.5e-8});
  const std::vector<Value> values = {object,     Value("only a text"), Value(42),
                                     Value(nullptr), Value::object(),      Value::array()};
  for (const auto& value : values) {
    const auto written = write(value);
    ASSERT_TRUE(written.ok()) << written.error().localizedDescription;
    EXPECT_EQ(written.value(), value.dump());
  }
}

TEST(JsonWrite, FailsOnTextsThatAreNotUtf8AndSaysWhere) {
  Value document = Value::object();
  document["slots"] = Value::array({Value::object(), Value::object()});
  document["slots"][1]["path"] = "ok\xc3(";
  auto result = write(document);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().domain, kJsonErrorDomain);
  EXPECT_EQ(result.error().code, static_cast<long>(ErrorCode::dataCorrupted));
  EXPECT_EQ(result.error().localizedDescription,
            "Cannot write slots[1].path: the text is not valid UTF-8 (byte 0xC3 at offset 2).");
  EXPECT_EQ(result.error().userInfo,
            (std::vector<std::pair<std::string, std::string>>{{"codingPath", "slots[1].path"}}));

  Value badKey = Value::object();
  badKey["outer"] = Value::object();
  badKey["outer"]["\xff"] = 1;
  result = write(badKey);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().localizedDescription,
            "Cannot write a key of outer: the text is not valid UTF-8 (byte 0xFF at offset 0).");

  result = write(Value("\x80"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().localizedDescription,
            "Cannot write the top-level value: the text is not valid UTF-8 (byte 0x80 at offset 0).");
}

TEST(Utf8, AcceptsExactlyTheWellFormedSequences) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"a", 1},
      {"\x7f", 1},
      {"\xc2\x80", 2},          {"\xc1\xbf", 0},          // overlong two-byte form
      {"\xdf\xbf", 2},          {"\xe0\xa0\x80", 3},      {"\xe0\x9f\xbf", 0},  // overlong
      {"\xed\x9f\xbf", 3},      {"\xed\xa0\x80", 0},      // surrogate
      {"\xef\xbf\xbf", 3},      {"\xf0\x90\x80\x80", 4},  {"\xf0\x8f\xbf\xbf", 0},
      {"\xf4\x8f\xbf\xbf", 4},  {"\xf4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", 0},  {"\x80", 0},              {"\xc3", 0},
      {"\xe2\x82", 0},          {"\xc3\x28", 0},          {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(utf8SequenceLength(c.text), c.length);
  }
  EXPECT_EQ(firstInvalidUtf8("ab\xc3\xa9" "c\xe2\x82"), 5u);
  EXPECT_EQ(firstInvalidUtf8("ab\xc3\xa9"), 4u);
}

}  // namespace
}  // namespace vorlane::platform::json
