#include "platform/json/OnDemand.h"

#include <vector>

namespace vorlane::platform::json {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
static_assert(kReadingSpareBytes == 2 + simdjson::SIMDJSON_PADDING);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number grammar of RFC 8259; simdjson's own number reading refuses literals that
// are JSON but beyond a double or a 64-bit integer.
bool isNumberLiteral(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > from;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == text.size();
}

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
  // A byte order mark is skipped, as the JSON reader before this one did.
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  // Between brackets every text is an array to simdjson, so a top-level scalar needs no
  // reading of its own.
  text_.reserve(text.size() + kReadingSpareBytes);
  text_ += '[';
  text_ += text;
  start();
}

Reading::Reading(std::string&& text) : text_(std::move(text)) {
  if (std::string_view(text_).starts_with(kBom)) text_.erase(0, kBom.size());
  if (text_.capacity() < text_.size() + kReadingSpareBytes) text_.reserve(text_.size() + kReadingSpareBytes);
  text_.insert(text_.begin(), '[');
  start();
}

// Closes the brackets around text_ and starts simdjson on it.
void Reading::start() {
  text_ += ']';
  const std::size_t length = text_.size();
  text_.append(simdjson::SIMDJSON_PADDING, ' ');
  if (!check(parser_.allocate(length, kMaxDepth + 2))) return;
  check(parser_.iterate(text_.data(), length, text_.size()).get(document_));
}

Error Reading::error() const {
  return Error{kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
               "The given data was not valid JSON: " + broken_.value_or("") + ".", {}};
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
  if (!token || !isNumberLiteral(*token)) {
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
