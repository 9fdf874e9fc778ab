#include "platform/json/Numbers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorlane::platform::json {

std::optional<std::int64_t> exactWholeNumber(std::string_view lexeme) {
  // Plain integers of up to 18 digits, nearly every one a document holds, fit at once.
  constexpr std::size_t kSurelyFits = 18;
  const std::size_t sign = lexeme.starts_with('-') ? 1 : 0;
  if (lexeme.size() > sign && lexeme.size() - sign <= kSurelyFits &&
      std::all_of(lexeme.begin() + static_cast<std::ptrdiff_t>(sign), lexeme.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t value = 0;
    for (std::size_t i = sign; i < lexeme.size(); ++i) value = value * 10 + (lexeme[i] - '0');
    return sign ? -value : value;
  }
  std::size_t at = 0;
  const bool negative = at < lexeme.size() && lexeme[at] == '-';
  if (negative) ++at;
  std::string digits;
  long long fractionDigits = 0;
  for (; at < lexeme.size() && std::isdigit(static_cast<unsigned char>(lexeme[at])); ++at) digits += lexeme[at];
  if (at < lexeme.size() && lexeme[at] == '.') {
    for (++at; at < lexeme.size() && std::isdigit(static_cast<unsigned char>(lexeme[at])); ++at, ++fractionDigits)
      digits += lexeme[at];
  }
  long long exponent = 0;
  if (at < lexeme.size() && (lexeme[at] == 'e' || lexeme[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < lexeme.size() && (lexeme[at] == '+' || lexeme[at] == '-')) negativeExponent = lexeme[at++] == '-';
    for (; at < lexeme.size() && std::isdigit(static_cast<unsigned char>(lexeme[at])); ++at)
      exponent = std::min(exponent * 10 + (lexeme[at] - '0'), 1'000'000'000LL);  // saturate
    if (negativeExponent) exponent = -exponent;
  }
  if (at != lexeme.size() || digits.empty()) return std::nullopt;
  // value = digits * 10^scale
  long long scale = exponent - fractionDigits;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return 0;
  while (digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  if (scale < 0 || static_cast<long long>(digits.size()) + scale > 19) return std::nullopt;
  digits.append(static_cast<std::size_t>(scale), '0');
  unsigned long long magnitude = 0;
  for (char c : digits) {
    const unsigned long long digit = static_cast<unsigned long long>(c - '0');
    if (magnitude > (ULLONG_MAX - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  const unsigned long long limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
  if (magnitude > limit) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

bool readsAsFiniteDouble(std::string_view literal) {
  // Shorter than 300 characters and without an exponent, it stays below 1e300.
  constexpr std::size_t kSurelyFinite = 300;
  if (literal.size() < kSurelyFinite && literal.find_first_of("eE") == std::string_view::npos) {
    return true;
  }
  const std::string text(literal);
  return std::isfinite(std::strtod(text.c_str(), nullptr));
}

}  // namespace vorlane::platform::json
