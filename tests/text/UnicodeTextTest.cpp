/*
 * Tests the library's canonical comparison, canonical search and lowercasing with table-driven
 * cases. The two parameterized suites share one Pair type holding a name, two strings and the
 * expected answer, and testName() turns the name into a test name. Cases cover precomposed against
 * decomposed forms, reordered combining marks, character boundaries in emoji sequences, flags,
 * Hangul jamo and CR LF, and invalid UTF-8, which the cases expect to be compared and kept byte
 * for byte.
 */
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/UnicodeText.h"

namespace vorlane::platform::text {
namespace {

struct Pair {
  const char* name;
  std::string a;
  std::string b;
  bool expected;
};

// Makes gtest print only the case name for a failing parameter instead of the struct's raw bytes.
void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.name; }

std::string testName(const ::testing::TestParamInfo<Pair>& info) {
  std::string name;
  // Each non-alphanumeric character becomes an underscore, as gtest allows only letters, digits
  // and underscores; "accent missing" becomes accent_missing.
  for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

class CanonicallyEqual : public ::testing::TestWithParam<Pair> {};

TEST_P(CanonicallyEqual, ComparesUnderCanonicalEquivalenceOnly) {
  const auto& p = GetParam();
  // Both argument orders are checked, since the equivalence must be symmetric.
  EXPECT_EQ(canonicallyEqual(p.a, p.b), p.expected);
  EXPECT_EQ(canonicallyEqual(p.b, p.a), p.expected);
}

// Canonical equivalence decomposes the angstrom sign to A with ring above and reorders combining
// marks by class, but leaves compatibility forms such as the fi ligature apart from the letters
// fi.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicallyEqual,
    ::testing::Values(Pair{"precomposed and decomposed", "caf\u00e9", "cafe\u0301", true},
                      Pair{"angstrom sign and ring above", "\u212b", "A\u030a", true},
                      Pair{"marks in either order", "q\u0307\u0323", "q\u0323\u0307", true},
                      Pair{"empty", "", "", true},
                      Pair{"accent missing", "caf\u00e9", "cafe", false},
                      Pair{"letter case", "A", "a", false},
                      Pair{"compatibility is not canonical", "\ufb01", "fi", false},
                      Pair{"same invalid bytes", "a\xff", "a\xff", true},
                      Pair{"different invalid bytes", "a\xff", "a\xfe", false},
                      Pair{"invalid against valid", "\xc3", "\u00e9", false}),
    testName);

class ContainsCanonically : public ::testing::TestWithParam<Pair> {};

TEST_P(ContainsCanonically, MatchesWholeCharacters) {
  const auto& p = GetParam();
  // Order matters here: the first string is the text searched, the second the needle.
  EXPECT_EQ(containsCanonically(p.a, p.b), p.expected) << p.name;
}

// The cases expect matches only on whole user-perceived characters: "cafe" in a decomposed café
// stops before its combining accent, the second flag matches while a pair of regional indicators
// straddling both flags does not, and a Hangul syllable matches its full jamo spelling but not its
// leading jamo alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainsCanonically,
    ::testing::Values(
        Pair{"plain substring", "/123/ios/app/top", "/ios/app", true},
        Pair{"prefix of a longer segment", "/123/ios/appx/top", "/ios/app", true},
        Pair{"other letter case", "/123/iOS/app/top", "/ios/app", false},
        Pair{"decomposed needle in precomposed text", "/ios/caf\u00e9/top", "/ios/cafe\u0301", true},
        Pair{"precomposed needle in decomposed text", "/ios/cafe\u0301/top", "/ios/caf\u00e9", true},
        Pair{"needle ending inside a character", "/ios/cafe\u0301/top", "/ios/cafe", false},
        Pair{"needle ending inside a precomposed character", "/ios/caf\u00e9/top", "/ios/cafe", false},
        Pair{"needle starting inside a character", "e\u0301", "\u0301", false},
        Pair{"later whole match after a cut one", "e\u0301 e", "e", true},
        Pair{"one person of a family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F469", false},
        Pair{"second flag", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1EB\U0001F1F7", true},
        Pair{"across two flags", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1EA\U0001F1EB", false},
        Pair{"leading jamo of a syllable", "\ud55c", "\u1112", false},
        Pair{"syllable spelled as jamo", "a\ud55cb", "\u1112\u1161\u11ab", true},
        Pair{"carriage return of a CR LF", "a\r\nb", "\r", false},
        Pair{"ending inside a CR LF", "a\r\nb", "a\r", false},
        Pair{"a whole CR LF", "a\r\nb", "\r\nb", true},
        Pair{"empty needle", "abc", "", true},
        Pair{"empty needle in empty text", "", "", true},
        Pair{"needle in empty text", "", "a", false},
        Pair{"longer needle", "ab", "abc", false},
        Pair{"invalid bytes compared as bytes", "a\xff" "b", "\xff" "b", true},
        Pair{"invalid text without the needle", "a\xff" "b", "c", false}),
    testName);

TEST(Lowercased, FullMappingsFinalSigmaAndInvalidBytes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"ABC xyz 123", "abc xyz 123"},
      {"\u00c0\u00c9\u00ce", "\u00e0\u00e9\u00ee"},
      {"\u0130", "i\u0307"},                                          // to two code points
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},      // final sigma
      {"\u039f\u0394\u039f\u03a3 \u03a3\u0391", "\u03bf\u03b4\u03bf\u03c2 \u03c3\u03b1"},
      {"\u03a3", "\u03c3"},                                           // a sigma alone is no word end
      {"\u039f\u03a3'", "\u03bf\u03c2'"},                             // punctuation inside a word is skipped
      {"\u01c5", "\u01c6"},                                           // title case
      {"\u00df", "\u00df"},
      {"", ""},
      {"A\xff" "B\xc3", "a\xff" "b\xc3"},                             // invalid bytes stay
  };
  // Streams the input so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(lowercased(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vorlane::platform::text
