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
#include "platform/json/TextFault.h"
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

// Each fault is named, with its line, its column in characters and its byte offset in
// the text as given.
TEST(JsonReading, RefusesWhatIsNotJsonSayingWhatAndWhere) {
  const std::string megabyte(1 << 20, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no value at line 1, column 1 (byte offset 0)"},
      {" \n\t\r", "no value at line 2, column 3 (byte offset 4)"},
      {"\xEF\xBB\xBF", "no value at line 1, column 1 (byte offset 3)"},
      {"\xEF\xBB{}", "an unexpected byte 0xEF at line 1, column 1 (byte offset 0)"},
      // Brackets and commas.
      {"{", "an unclosed object at line 1, column 1 (byte offset 0)"},
      {"[1,[2]", "an unclosed array at line 1, column 1 (byte offset 0)"},
      {R"({"enabled":true,)", "an unclosed object at line 1, column 1 (byte offset 0)"},
      {"[1]]", "text after the top-level value at line 1, column 4 (byte offset 3)"},
      {"[1] [2]", "text after the top-level value at line 1, column 5 (byte offset 4)"},
      {std::string("{}\0{}", 5), "text after the top-level value at line 1, column 3 (byte offset 2)"},
      {"{},", "a comma after the top-level value at line 1, column 3 (byte offset 2)"},
      {"[1,]", "a trailing comma before ']' at line 1, column 3 (byte offset 2)"},
      {"{\"a\":1,\n}", "a trailing comma before '}' at line 1, column 7 (byte offset 6)"},
      {"{\"enabled\":true,\n \"slots\":[,]}", "a missing value before ',' at line 2, column 11 (byte offset 27)"},
      {"[1,,2]", "a missing value before ',' at line 1, column 4 (byte offset 3)"},
      {R"({"a":})", "a missing value before '}' at line 1, column 6 (byte offset 5)"},
      {R"({"a":1,,"b":2})", "a missing member before ',' at line 1, column 8 (byte offset 7)"},
      {"[1 2]", "a missing comma between elements at line 1, column 4 (byte offset 3)"},
      {R"({"a":1 "b":2})", "a missing comma between members at line 1, column 8 (byte offset 7)"},
      {"[1}", "'}' where ']' is expected at line 1, column 3 (byte offset 2)"},
      {R"({"a" 1})", "a missing colon after a key at line 1, column 6 (byte offset 5)"},
      {"{1:2}", "a key that is not a string at line 1, column 2 (byte offset 1)"},
      {"{'a':1}", "a key in single quotes at line 1, column 2 (byte offset 1)"},
      {"['a']", "a string in single quotes at line 1, column 2 (byte offset 1)"},
      {"/* note */ {}", "a comment at line 1, column 1 (byte offset 0)"},
      {nested(kMaxDepth + 1, "[", "", "]"),
       "arrays and objects nested deeper than 256 levels at line 1, column 257 (byte offset 256)"},
      {"[1,\f2]", "an unexpected byte 0x0C at line 1, column 4 (byte offset 3)"},
      {"[1, \xff]", "an unexpected byte 0xFF at line 1, column 5 (byte offset 4)"},
      // Columns count characters; offsets count bytes, a byte order mark's too.
      {"{\"\xC3\xA9\":1,}", "a trailing comma before '}' at line 1, column 7 (byte offset 7)"},
      {"\xEF\xBB\xBF[1,]", "a trailing comma before ']' at line 1, column 3 (byte offset 5)"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "an unexpected byte 0xEF at line 1, column 1 (byte offset 3)"},
      // Literals.
      {"[tru]", "an unknown literal 'tru' at line 1, column 2 (byte offset 1)"},
      {"[nullx]", "an unknown literal 'nullx' at line 1, column 2 (byte offset 1)"},
      {"[True]", "an unknown literal 'True' at line 1, column 2 (byte offset 1)"},
      {"[NaN]", "an unknown literal 'NaN' at line 1, column 2 (byte offset 1)"},
      {"[true\"x\"]", "a missing comma between elements at line 1, column 6 (byte offset 5)"},
      // Strings.
      {R"({"a":"b)", "an unclosed string at line 1, column 6 (byte offset 5)"},
      {"\"a\\", "an unclosed string at line 1, column 1 (byte offset 0)"},
      {"\"a\tb\"", "an unescaped control character (byte 0x09) in a string at line 1, column 3 (byte offset 2)"},
      {std::string("\"a\0b\"", 5), "an unescaped control character (byte 0x00) in a string at line 1, column 3 (byte offset 2)"},
      {"[\"" + megabyte + "\x01\"]", "an unescaped control character (byte 0x01) in a string at line 1, column " +
                                         std::to_string(megabyte.size() + 3) + " (byte offset " +
                                         std::to_string(megabyte.size() + 2) + ")"},
      {R"("\q")", "an unknown escape '\\q' at line 1, column 2 (byte offset 1)"},
      {R"("\u12")", "an incomplete \\u escape at line 1, column 2 (byte offset 1)"},
      {R"(["\ud800"])", "a lone surrogate '\\ud800' at line 1, column 3 (byte offset 2)"},
      {R"(["\ud800\u0041"])", "a lone surrogate '\\ud800' at line 1, column 3 (byte offset 2)"},
      {R"(["\uDC00"])", "a lone surrogate '\\uDC00' at line 1, column 3 (byte offset 2)"},
      {"{\"a\": \"\xc3\x28\"}", "invalid UTF-8 (byte 0xC3) in a string at line 1, column 8 (byte offset 7)"},
      {"\"\xc0\xaf\"", "invalid UTF-8 (byte 0xC0) in a string at line 1, column 2 (byte offset 1)"},  // overlong '/'
      {"\"\xed\xa0\x80\"", "invalid UTF-8 (byte 0xED) in a string at line 1, column 2 (byte offset 1)"},  // a surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 (byte 0xF4) in a string at line 1, column 2 (byte offset 1)"},
      {"\"\xe2\x82", "invalid UTF-8 (byte 0xE2) in a string at line 1, column 2 (byte offset 1)"},  // cut short
      // Numbers.
      {"1e400", "a number beyond the range of doubles '1e400' at line 1, column 1 (byte offset 0)"},
      {"[-1E+400]", "a number beyond the range of doubles '-1E+400' at line 1, column 2 (byte offset 1)"},
      {std::string(400, '7'), "a number beyond the range of doubles '" + std::string(40, '7') +
                                  "...' at line 1, column 1 (byte offset 0)"},
      {"[01]", "a number with a leading zero '01' at line 1, column 2 (byte offset 1)"},
      {"[+1]", "a plus sign before a number at line 1, column 2 (byte offset 1)"},
      {"[-]", "a minus sign without digits '-' at line 1, column 2 (byte offset 1)"},
      {"[-Infinity]", "a minus sign without digits '-Infinity' at line 1, column 2 (byte offset 1)"},
      {"[1.]", "a decimal point without digits after it '1.' at line 1, column 2 (byte offset 1)"},
      {"[.5]", "a number without digits before its decimal point at line 1, column 2 (byte offset 1)"},
      {"[1e]", "an exponent without digits '1e' at line 1, column 2 (byte offset 1)"},
      {"[0x10]", "an invalid number '0x10' at line 1, column 2 (byte offset 1)"},
      {"[1.5.2]", "an invalid number '1.5.2' at line 1, column 2 (byte offset 1)"},
      {"[1,5]x", "text after the top-level value at line 1, column 6 (byte offset 5)"},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text.size() < 100 ? text : text.substr(0, 100));
    const auto error = faultOf(text);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kJsonErrorDomain);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::dataCorrupted));
    EXPECT_EQ(error->localizedDescription, "The given data was not valid JSON: " + fault + ".");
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
    EXPECT_FALSE(findFault(text).has_value()) << text << ": " << findFault(text)->describe();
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
      EXPECT_NE(error->localizedDescription.find("nested deeper than 256 levels at line 1"), std::string::npos)
          << error->localizedDescription;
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
