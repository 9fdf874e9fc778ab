/*
 * Finds where a JSON text first breaks and says why, for Reading::error once simdjson has refused
 * a text. Scan walks the text once, with a stack of open brackets and a Want state for what may
 * come next, and records the first fault as a byte offset and a reason. findFault and
 * findFaultPastByteOrderMark turn that offset into a TextFault with a line and a column. The byte
 * order mark's bytes count in the offset but not in the column.
 */
#include "platform/json/TextFault.h"

#include <cstdio>
#include <vector>

#include "platform/json/Json.h"
#include "platform/json/Numbers.h"
#include "platform/json/Utf8.h"

namespace vorlane::platform::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool startsValue(char c) { return c == '"' || c == '[' || c == '{' || c == '-' || isDigit(c) || isLetter(c); }

// "'x'" for a printable ASCII character, "byte 0xFF" for any other byte: a description
// stays readable, and UTF-8, whatever the text holds.
std::string shownByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Sixteen bytes hold the longer form, "byte 0xFF", with its terminator.
  char buffer[16];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(buffer, sizeof buffer, "'%c'", byte);
  } else {
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X", byte);
  }
  return buffer;
}

// A token of ASCII letters, digits and signs, cut short when long.
std::string shownToken(std::string_view token) {
  // The tokens shown are ASCII only, since number() and literal() stop at anything else, so
  // cutting at 40 bytes never splits a character.
  constexpr std::size_t kShown = 40;
  if (token.size() <= kShown) return "'" + std::string(token) + "'";
  return "'" + std::string(token.substr(0, kShown)) + "...'";
}

struct Fault {
  std::size_t offset;
  std::string reason;
};

// One pass over the text with a stack of the open brackets, so that no nesting reaches
// the machine's stack.
class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  std::optional<Fault> run() {
    spaces();
    if (at_ == text_.size()) return Fault{at_, "no value"};
    if (!values()) return std::move(fault_);
    spaces();
    if (at_ == text_.size()) return std::nullopt;
    // Only white space may follow a complete value; a comma there, as in "[1],", gets its own
    // reason.
    return Fault{at_, text_[at_] == ',' ? "a comma after the top-level value" : "text after the top-level value"};
  }

 private:
  enum class Want { value, key, colon, next };  // next: a comma or the closing bracket

  struct Open {
    char bracket;
    std::size_t offset;
  };

  bool fail(std::size_t offset, std::string reason) {
    fault_ = Fault{offset, std::move(reason)};
    return false;
  }

  void spaces() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
  }

  bool unexpected() {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    return fail(at_, std::string(byte >= 0x20 && byte < 0x7F ? "an unexpected character " : "an unexpected ") +
                         shownByte(text_[at_]));
  }

  // The top-level value, to its end.
  bool values() {
    Want want = Want::value;
    // scalar() uses this to tell "[1,]", a trailing comma, from "{"a":}", a missing value.
    char previous = 0;  // the last of '[', '{', ',' and ':' passed
    for (;;) {
      if (want == Want::next && open_.empty()) return true;
      spaces();
      // The stack is never empty here. An empty stack with a value still wanted occurs only before
      // the first token, and run() has already seen one.
      if (at_ == text_.size()) {
        return fail(open_.back().offset, open_.back().bracket == '[' ? "an unclosed array" : "an unclosed object");
      }
      const char c = text_[at_];
      switch (want) {
        case Want::value:
          if (c == '[' || c == '{') {
            // This is the same limit as Reading::enter: 256 levels pass, and the 257th opening
            // bracket fails at its own offset.
            if (open_.size() == kMaxDepth) {
              return fail(at_, "arrays and objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            open_.push_back({c, at_++});
            previous = c;
            want = c == '[' ? Want::value : Want::key;
            // An empty "[]" or "{}" is closed here at once. So Want::key never meets '}', and
            // Want::value never meets ']', straight after an opening bracket.
            spaces();
            if (at_ < text_.size() && text_[at_] == (c == '[' ? ']' : '}')) {
              ++at_;
              open_.pop_back();
              want = Want::next;
            }
          } else if (!scalar(previous)) {
            return false;
          } else {
            want = Want::next;
          }
          break;
        case Want::key:
          if (c == '"') {
            if (!string()) return false;
            want = Want::colon;
          } else if (c == '}') {  // only after a comma: an empty object is passed with its '{'
            return fail(comma_, "a trailing comma before '}'");
          } else if (c == ',') {
            return fail(at_, "a missing member before ','");
          } else if (c == '\'') {
            return fail(at_, "a key in single quotes");
          } else {
            return fail(at_, "a key that is not a string");
          }
          break;
        case Want::colon:
          if (c != ':') return fail(at_, "a missing colon after a key");
          ++at_;
          previous = ':';
          want = Want::value;
          break;
        case Want::next: {
          // A close of the other kind, as in "[1}", is named with both brackets. A character that
          // starts a value means a comma was left out, as in "[1 2]".
          const char close = open_.back().bracket == '[' ? ']' : '}';
          if (c == ',') {
            // Kept so that a trailing comma is reported at the comma itself rather than at the
            // closing bracket.
            comma_ = at_++;
            previous = ',';
            want = close == ']' ? Want::value : Want::key;
          } else if (c == close) {
            ++at_;
            open_.pop_back();
          } else if (c == ']' || c == '}') {
            return fail(at_, shownByte(c) + " where " + shownByte(close) + " is expected");
          } else if (startsValue(c)) {
            return fail(at_, close == ']' ? "a missing comma between elements" : "a missing comma between members");
          } else {
            return unexpected();
          }
          break;
        }
      }
    }
  }

  // A string, number or literal where a value is wanted, after `previous`.
  bool scalar(char previous) {
    const char c = text_[at_];
    if (c == '"') return string();
    if (c == '-' || isDigit(c)) return number();
    if (isLetter(c)) return literal();
    // A close that matches the innermost bracket right after a comma is a trailing comma, reported
    // at comma_. A mismatched close, as in "[1,}", falls to the missing-value case.
    if ((c == ']' || c == '}') && previous == ',' && c == (open_.back().bracket == '[' ? ']' : '}')) {
      return fail(comma_, std::string("a trailing comma before ") + shownByte(c));
    }
    // At top level, a lone ']' or ',' falls through to unexpected().
    if ((c == ']' || c == '}' || c == ',') && !open_.empty()) {
      return fail(at_, "a missing value before " + shownByte(c));
    }
    if (c == '\'') return fail(at_, "a string in single quotes");
    if (c == '/') return fail(at_, "a comment");
    if (c == '.') return fail(at_, "a number without digits before its decimal point");
    if (c == '+') return fail(at_, "a plus sign before a number");
    return unexpected();
  }

  bool string() {
    const std::size_t open = at_++;
    for (;;) {
      if (at_ == text_.size()) return fail(open, "an unclosed string");
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte == '\\') {
        if (!escape(open)) return false;
      } else if (byte < 0x20) {
        return fail(at_, "an unescaped control character (" + shownByte(text_[at_]) + ") in a string");
      } else if (byte >= 0x80) {
        // Bytes from 0x80 up must start a whole UTF-8 sequence. A length of 0 is taken as invalid,
        // and a valid sequence is passed in one step.
        const std::size_t length = utf8SequenceLength(text_.substr(at_));
        if (length == 0) return fail(at_, "invalid UTF-8 (" + shownByte(text_[at_]) + ") in a string");
        at_ += length;
      } else {
        ++at_;
      }
    }
  }

  // The code unit of the four hex digits at `from`.
  std::optional<unsigned> hex4(std::size_t from) const {
    // The first test keeps text_.size() - from from wrapping when from lies past the end.
    if (from > text_.size() || text_.size() - from < 4) return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
      const char c = text_[i];
      unsigned digit = 0;
      if (isDigit(c)) {
        digit = static_cast<unsigned>(c - '0');
      } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      } else {
        return std::nullopt;
      }
      unit = unit * 16 + digit;
    }
    return unit;
  }

  bool escape(std::size_t open) {
    const std::size_t backslash = at_++;
    if (at_ == text_.size()) return fail(open, "an unclosed string");
    const char c = text_[at_];
    if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
      ++at_;
      return true;
    }
    if (c != 'u') {
      const auto byte = static_cast<unsigned char>(c);
      return fail(backslash, byte >= 0x20 && byte < 0x7F ? "an unknown escape '\\" + std::string(1, c) + "'"
                                                         : "an unknown escape");
    }
    const auto unit = hex4(at_ + 1);
    if (!unit) return fail(backslash, "an incomplete \\u escape");
    at_ += 5;
    if (*unit >= 0xD800 && *unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
      if (const auto low = hex4(at_ + 2); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        at_ += 6;
        return true;
      }
    }
    if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      return fail(backslash, "a lone surrogate '" + std::string(text_.substr(backslash, 6)) + "'");
    }
    return true;
  }

  bool number() {
    const std::size_t start = at_;
    // The token also takes letters, dots and signs, so "1.2.3", "12abc" or "-.5" is judged and
    // shown whole. For example, "-.5" gives "a minus sign without digits '-.5'".
    const auto inToken = [](char c) { return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '-'; };
    while (at_ < text_.size() && inToken(text_[at_])) ++at_;
    const std::string_view literal = text_.substr(start, at_ - start);
    if (const char* fault = numberLiteralFault(literal)) return fail(start, fault + (" " + shownToken(literal)));
    // Only a grammatical number gets here: "1e400" fails, while "1e-400" passes because it reads
    // as zero.
    if (!readsAsFiniteDouble(literal)) {
      return fail(start, "a number beyond the range of doubles " + shownToken(literal));
    }
    return true;
  }

  bool literal() {
    const std::size_t start = at_;
    while (at_ < text_.size() && (isLetter(text_[at_]) || isDigit(text_[at_]))) ++at_;
    // Digits belong to the word, so "true1" or "nulls" is refused whole rather than read as a
    // literal followed by stray text.
    const std::string_view word = text_.substr(start, at_ - start);
    if (word == "true" || word == "false" || word == "null") return true;
    return fail(start, "an unknown literal " + shownToken(word));
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t comma_ = 0;  // the last comma passed
  // The open brackets, innermost last, with the offsets that an unclosed-array or unclosed-object
  // fault points at.
  std::vector<Open> open_;
  std::optional<Fault> fault_;
};

}  // namespace

std::string TextFault::describe() const {
  return reason + " at line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte offset " +
         std::to_string(offset) + ")";
}

std::optional<TextFault> findFault(std::string_view text) {
  // The mark's bytes are added back into the offset, so the offset indexes the text as given.
  if (text.starts_with(kByteOrderMark)) {
    return findFaultPastByteOrderMark(text.substr(kByteOrderMark.size()), kByteOrderMark.size());
  }
  return findFaultPastByteOrderMark(text, 0);
}

std::optional<TextFault> findFaultPastByteOrderMark(std::string_view rest, std::size_t markBytes) {
  auto fault = Scan(rest).run();
  if (!fault) return std::nullopt;
  TextFault located;
  located.offset = markBytes + fault->offset;
  located.reason = std::move(fault->reason);
  // Only the bytes before the fault are counted. A newline starts a new line at column 1, and
  // continuation bytes (10xxxxxx) do not advance the column, so a two-byte 'é' counts as one
  // column.
  for (std::size_t i = 0; i < fault->offset; ++i) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    if (byte == '\n') {
      ++located.line;
      located.column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte
      ++located.column;
    }
  }
  return located;
}

}  // namespace vorlane::platform::json
