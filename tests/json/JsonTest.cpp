#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/Json.h"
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

bool isUserInfoFree(const Error& error) { return error.userInfo.empty(); }

struct BadText {
  const char* name;
  std::string text;
  const char* mentions;  // part of the description
};

TEST(JsonParse, RejectsWhatIsNotJsonWithAReadableError) {
  const std::vector<BadText> cases = {
      {"empty", "", "unexpected end of input"},
      {"unclosed object", "{", "line 1, column 2"},
      {"bad literal", "tru", "invalid literal"},
      {"trailing comma", R"({"a":1,})", "syntax error"},
      {"second value", "[1] [2]", "expected end of input"},
      {"comment", "/* note */ {}", "syntax error"},
      {"single quotes", "{'a':1}", "syntax error"},
      {"control character in a string", "\"a\tb\"", "control character"},
      {"lone escaped surrogate", R"("\ud800")", "surrogate"},
      {"number beyond double", "1e400", "number overflow"},
      {"stray byte outside strings", "[1, \xff]", "not valid UTF-8 (byte 0xFF at offset 4)"},
      {"broken sequence in a string", "{\"a\": \"\xc3\x28\"}", "not valid UTF-8 (byte 0xC3 at offset 7)"},
      {"overlong slash", "\"\xc0\xaf\"", "not valid UTF-8 (byte 0xC0 at offset 1)"},
      {"encoded surrogate", "\"\xed\xa0\x80\"", "not valid UTF-8 (byte 0xED at offset 1)"},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", "not valid UTF-8 (byte 0xF4 at offset 1)"},
      {"truncated at the end", "\"\xe2\x82", "not valid UTF-8 (byte 0xE2 at offset 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parse(c.text);
    ASSERT_FALSE(result.ok());
    const Error& error = result.error();
    EXPECT_EQ(error.domain, kJsonErrorDomain);
    EXPECT_EQ(error.code, static_cast<long>(ErrorCode::dataCorrupted));
    EXPECT_TRUE(error.localizedDescription.starts_with("The given data was not valid JSON: "))
        << error.localizedDescription;
    EXPECT_NE(error.localizedDescription.find(c.mentions), std::string::npos)
        << error.localizedDescription;
    EXPECT_EQ(error.localizedDescription.find("[json.exception"), std::string::npos);
    EXPECT_EQ(firstInvalidUtf8(error.localizedDescription), error.localizedDescription.size());
    EXPECT_TRUE(isUserInfoFree(error));
  }
}

TEST(JsonParse, AnErrorAfterALongTokenQuotesOnlyItsEnd) {
  // The reader's message quotes the token it was reading; here a 1 MB string.
  const std::string text = "[\"" + std::string(1 << 20, 'x') + "\x01\"]";
  const auto result = parse(text);
  ASSERT_FALSE(result.ok());
  EXPECT_LT(result.error().localizedDescription.size(), 300u);
  EXPECT_NE(result.error().localizedDescription.find("...xxxx"), std::string::npos)
      << result.error().localizedDescription;
}

TEST(JsonParse, ReadsTextsAsUtf8) {
  const auto result = parse("{\"k\xc3\xa9y\": \"\xf0\x9f\x98\x80 \\u00e9 \\ud83d\\ude00\", \"n\": null}");
  ASSERT_TRUE(result.ok()) << result.error().localizedDescription;
  EXPECT_EQ(result.value()["k\xc3\xa9y"], "\xf0\x9f\x98\x80 \xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_TRUE(result.value()["n"].is_null());
}

TEST(JsonParse, KeepsTheOrderOfKeysAndTheLastOfTwoValues) {
  // A repeated key keeps its first place and its last value; objects past the size at
  // which duplicates are found by a hash table behave alike.
  std::string many = R"({"z":1,"a":2,"m":3,"a":4)";
  std::vector<std::string> manyKeys = {"z", "a", "m"};
  for (int i = 0; i < 40; ++i) {
    many += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
    manyKeys.push_back("k" + std::to_string(i));
  }
  many += R"(,"z":5})";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {R"({"z":1,"a":2,"m":3,"a":4,"z":5})", {"z", "a", "m"}},
      {many, manyKeys},
  };
  for (const auto& [text, keys] : cases) {
    const auto result = parse(text);
    ASSERT_TRUE(result.ok());
    std::vector<std::string> read;
    for (const auto& [key, value] : result.value().items()) read.push_back(key);
    EXPECT_EQ(read, keys);
    EXPECT_EQ(result.value()["z"], 5);
    EXPECT_EQ(result.value()["a"], 4);
  }
}

// Up to kMaxDepth levels are read and written back; more, however many, is refused as not
// JSON before a deep value is built.
TEST(JsonParse, NestingUpToTheLimitIsReadAndBeyondItRefused) {
  const auto levels = [](std::size_t depth) {  // each exactly `depth` levels; depth even
    return std::vector<std::string>{
        nested(depth, "[", "1", "]"),
        nested(depth - 1, R"({"a":)", "{}", "}"),
        nested(depth / 2, R"([{"k":)", "0", "}]"),
        // Members after a deep one: a growing ordered_map would copy the deep one.
        nested(depth - 1, R"({"a":)", "[]", R"(,"b":1,"c":2})"),
    };
  };
  for (const auto& text : levels(kMaxDepth)) {
    auto result = parse(text);
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription;
    const auto written = write(result.value());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), text);
  }
  for (const std::size_t depth : {kMaxDepth + 2, std::size_t{100'000}}) {
    for (const auto& text : levels(depth)) {
      const auto result = parse(text);
      ASSERT_FALSE(result.ok()) << depth;
      EXPECT_EQ(result.error().code, static_cast<long>(ErrorCode::dataCorrupted));
      EXPECT_NE(result.error().localizedDescription.find("nested deeper"), std::string::npos);
    }
  }
  // Unclosed: the half-built value is freed on the way out.
  EXPECT_FALSE(parse(nested(kMaxDepth, "[", "", "")).ok());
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
