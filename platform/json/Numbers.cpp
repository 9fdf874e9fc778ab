/*
 * Judges JSON number literals on their characters alone. numberLiteralFault checks the RFC 8259
 * grammar, and decompose, which relies on it, splits a valid literal into sign, significant digits
 * and a power of ten. exactWholeNumber and readsAsFiniteDouble try a short path for plain literals
 * first and fall back to decompose for fractions, exponents and extreme sizes; isWholeNumber
 * always goes through decompose.
 */
#include "platform/json/Numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>

namespace vorlane::platform::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number literal as its significant digits times a power of ten.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  long long scale = 0;  // the value is digits * 10^scale
};

// Example: "-0.050e3" collects digits "0050" with three fraction digits and exponent 3, so scale
// 0; trimming leaves "5" with scale 1, that is −5 × 10^1.
std::optional<Decimal> decompose(std::string_view literal) {
  if (numberLiteralFault(literal) != nullptr) return std::nullopt;
  Decimal decimal;
  std::size_t at = 0;
  decimal.negative = literal[at] == '-';
  if (decimal.negative) ++at;
  long long fractionDigits = 0;
  for (; at < literal.size() && isDigit(literal[at]); ++at) decimal.digits += literal[at];
  if (at < literal.size() && literal[at] == '.') {
    for (++at; at < literal.size() && isDigit(literal[at]); ++at, ++fractionDigits) decimal.digits += literal[at];
  }
  long long exponent = 0;
  if (at < literal.size()) {  // 'e' or 'E'
    ++at;
    bool negativeExponent = false;
    if (literal[at] == '+' || literal[at] == '-') negativeExponent = literal[at++] == '-';
    // Capping at 10^9 keeps exponent * 10 inside long long however many exponent digits follow.
    for (; at < literal.size(); ++at) exponent = std::min(exponent * 10 + (literal[at] - '0'), 1'000'000'000LL);  // saturate
    if (negativeExponent) exponent = -exponent;
  }
  decimal.scale = exponent - fractionDigits;
  // When every digit is zero, find_first_not_of gives npos and the cap erases them all, so zero
  // has empty digits.
  decimal.digits.erase(0, std::min(decimal.digits.find_first_not_of('0'), decimal.digits.size()));
  while (!decimal.digits.empty() && decimal.digits.back() == '0') {
    decimal.digits.pop_back();
    ++decimal.scale;
  }
  return decimal;
}

}  // namespace

// The number grammar of RFC 8259.
const char* numberLiteralFault(std::string_view literal) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < literal.size() && isDigit(literal[at])) ++at;
    return at > from;
  };
  if (at < literal.size() && literal[at] == '-') ++at;
  // A leading '0' may stand alone, but no digit may follow it. "-" alone and "" fail in the else
  // branch, each with its own reason.
  if (at < literal.size() && literal[at] == '0') {
    ++at;
    if (at < literal.size() && isDigit(literal[at])) return "a number with a leading zero";
  } else if (!digits()) {
    return at > 0 ? "a minus sign without digits" : "a number without digits";
  }
  if (at < literal.size() && literal[at] == '.') {
    ++at;
    if (!digits()) return "a decimal point without digits after it";
  }
  if (at < literal.size() && (literal[at] == 'e' || literal[at] == 'E')) {
    ++at;
    if (at < literal.size() && (literal[at] == '+' || literal[at] == '-')) ++at;
    if (!digits()) return "an exponent without digits";
  }
  return at == literal.size() ? nullptr : "an invalid number";
}

std::optional<std::int64_t> exactWholeNumber(std::string_view literal) {
  // Plain integers of up to 18 digits, nearly every one a document holds, fit at once.
  constexpr std::size_t kSurelyFits = 18;
  const std::size_t sign = literal.starts_with('-') ? 1 : 0;
  if (literal.size() > sign && literal.size() - sign <= kSurelyFits &&
      std::all_of(literal.begin() + static_cast<std::ptrdiff_t>(sign), literal.end(), isDigit)) {
    // At most 18 digits stay below 10^18, which is under 2^63, so this sum cannot overflow.
    std::int64_t value = 0;
    for (std::size_t i = sign; i < literal.size(); ++i) value = value * 10 + (literal[i] - '0');
    return sign ? -value : value;
  }
  auto decimal = decompose(literal);
  if (!decimal) return std::nullopt;
  std::string& digits = decimal->digits;
  if (digits.empty()) return 0;
  const long long scale = decimal->scale;
  // A negative scale leaves a nonzero fraction, and more than 19 digits is past 2^63 at once.
  // Nineteen may still be too many: "9.3e18" gives "93" with scale 17, and 9300000000000000000
  // fails the limit below.
  if (scale < 0 || static_cast<long long>(digits.size()) + scale > 19) return std::nullopt;
  digits.append(static_cast<std::size_t>(scale), '0');
  unsigned long long magnitude = 0;
  for (char c : digits) {
    const unsigned long long digit = static_cast<unsigned long long>(c - '0');
    if (magnitude > (ULLONG_MAX - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // A negative value may reach 2^63, as in "-9223372036854775808", which 0 − magnitude then turns
  // into INT64_MIN.
  const unsigned long long limit = decimal->negative ? (1ULL << 63) : (1ULL << 63) - 1;
  if (magnitude > limit) return std::nullopt;
  return decimal->negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

bool isWholeNumber(std::string_view literal) {
  const auto decimal = decompose(literal);
  // Trailing zeros are already folded into scale, so "1.50e1" (digits "15", scale 0) is whole, and
  // "0.0" has empty digits.
  return decimal && (decimal->digits.empty() || decimal->scale >= 0);
}

bool readsAsFiniteDouble(std::string_view literal) {
  // Shorter than 300 characters and without an exponent, it stays below 1e300.
  constexpr std::size_t kSurelyFinite = 300;
  // The grammar is not checked here; Reading::numberLiteral and Scan::number run
  // numberLiteralFault before calling this.
  if (literal.size() < kSurelyFinite && literal.find_first_of("eE") == std::string_view::npos) {
    return true;
  }
  double value = 0;
  const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (read.ec == std::errc()) return read.ptr == literal.data() + literal.size() && std::isfinite(value);
  if (read.ec != std::errc::result_out_of_range) return false;
  // Out of range is beyond the largest double, or below the smallest, which reads as zero.
  const auto decimal = decompose(literal);
  // Digits plus scale at or below zero means a value under 1, lost at the small end. "1e-400"
  // gives 1 − 400 and reads as zero, while "1e400" gives 401 and has overflowed.
  return decimal && (decimal->digits.empty() || static_cast<long long>(decimal->digits.size()) + decimal->scale <= 0);
}

}  // namespace vorlane::platform::json
