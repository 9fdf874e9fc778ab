#include "platform/json/OnDemand.h"

#include <vector>

#include "platform/json/TextFault.h"
#include "platform/json/Utf8.h"

namespace vorlane::platform::json {

namespace {

static_assert(kReadingSpareBytes == 2 + simdjson::SIMDJSON_PADDING);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Most numbers of a document: JSON, and far inside the doubles' range.
bool isPlainInteger(std::string_view text) {
  constexpr std::size_t kShort = 18;
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty() || text.size() > kShort || (text[0] == '0' && text.size() > 1)) return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::string_view describeKind(Kind kind) {
  switch (kind) {
    case Kind::null: return "null";
    case Kind::boolean: return "a boolean";
    case Kind::number: return "a number";
    case Kind::string: return "a string";
    case Kind::array: return "an array";
    case Kind::object: return "an object";
    case Kind::unread: break;
  }
  return "a value";
}

Reading::Reading(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
    markBytes_ = kByteOrderMark.size();
  }
  // Between brackets every text is an array to simdjson, so a top-level scalar needs no
  // reading of its own.
  text_.reserve(text.size() + kReadingSpareBytes);
  text_ += '[';
  text_ += text;
  start();
}

Reading::Reading(std::string&& text) : text_(std::move(text)) {
  if (std::string_view(text_).starts_with(kByteOrderMark)) {
    text_.erase(0, kByteOrderMark.size());
    markBytes_ = kByteOrderMark.size();
  }
  if (text_.capacity() < text_.size() + kReadingSpareBytes) text_.reserve(text_.size() + kReadingSpareBytes);
  text_.insert(text_.begin(), '[');
  start();
}

// Closes the brackets around text_ and starts simdjson on it.
void Reading::start() {
  text_ += ']';
  length_ = text_.size();
  text_.append(simdjson::SIMDJSON_PADDING, ' ');
  if (!check(parser_.allocate(length_, kMaxDepth + 2))) return;
  check(parser_.iterate(text_.data(), length_, text_.size()).get(document_));
}

// Where the text went wrong is looked for only now, by a scan of its own: simdjson says
// what broke, not where, and the success path pays nothing for the search.
Error Reading::error() const {
  std::string reason;
  const std::string_view text(text_.data() + 1, length_ - 2);  // between the brackets
  if (const auto fault = findFaultPastByteOrderMark(text, markBytes_)) {
    reason = fault->describe();
  } else {  // a fault of the machine rather than of the text, such as no memory
    reason = broken_.value_or("");
    while (reason.ends_with('.')) reason.pop_back();
  }
  return Error{kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
               "The given data was not valid JSON: " + reason + ".", {}};
}

void Reading::fail(std::string_view reason) {
  if (!broken_) broken_ = std::string(reason);
}

bool Reading::enter() {
  if (++depth_ <= kMaxDepth) return true;
  fail("arrays and objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
  return false;
}

// A key without escapes is its own text, already checked; only one with escapes is
// unescaped into simdjson's buffer, which costs a copy per key.
bool Reading::memberKey(ondemand::field& field, std::string_view& key) {
  const char* const raw = field.key().raw();
  const char* end = raw;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    key = std::string_view(raw, static_cast<std::size_t>(end - raw));
    return true;
  }
  return check(field.unescaped_key().get(key));
}

// A scalar's token without the white space simdjson leaves after it.
std::optional<std::string_view> Reading::atom(ondemand::value& value) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

std::optional<bool> Reading::boolean(ondemand::value& value) {
  const auto token = atom(value);
  if (token == "true") return true;
  if (token == "false") return false;
  fail("not a literal");
  return std::nullopt;
}

std::optional<std::string_view> Reading::numberLiteral(ondemand::value& value) {
  const auto token = atom(value);
  if (isPlainInteger(*token)) return token;
  if (!token || numberLiteralFault(*token) != nullptr) {
    fail("not a number");
  } else if (!readsAsFiniteDouble(*token)) {
    fail("a number beyond the range of doubles");
  } else {
    return token;
  }
  return std::nullopt;
}

// Like a key, a string without escapes is its own text: simdjson's first pass has
// checked its bytes (valid UTF-8, no control characters) and found its closing quote.
std::optional<std::string_view> Reading::string(ondemand::value& value) {
  const char* const raw = value.raw_json_token().data() + 1;
  const char* end = raw;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    // Read as get_string() reads it, so the text after it is checked the same way.
    ondemand::raw_json_string consumed;
    if (!check(value.get_raw_json_string().get(consumed))) return std::nullopt;
    return std::string_view(raw, static_cast<std::size_t>(end - raw));
  }
  std::string_view text;
  if (!check(value.get_string().get(text))) return std::nullopt;
  return text;
}

void Reading::skip(ondemand::value& value) {
  switch (kindOf(value)) {
    case Kind::object:
      forEachMember(value, [this](std::string_view, ondemand::value& member) { skip(member); });
      return;
    case Kind::array:
      forEachElement(value, [this](std::size_t, ondemand::value& element) { skip(element); });
      return;
    case Kind::string:
      string(value);
      return;
    case Kind::number:
      numberLiteral(value);
      return;
    case Kind::boolean:
      boolean(value);
      return;
    case Kind::null:
      if (atom(value) != "null") fail("not a literal");
      return;
    case Kind::unread:
      return;
  }
}

}  // namespace vorlane::platform::json
