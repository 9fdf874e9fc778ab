#include "platform/json/Json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/Numbers.h"
#include "platform/json/Utf8.h"

namespace vorlane::platform::json {

namespace {

Error makeError(std::string description) {
  return Error{kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
               std::move(description), {}};
}

std::string hexByte(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// Bytes that are not UTF-8 spelled out as \xNN, so that an error's text is always valid
// UTF-8 itself (it ends up in logs and in JSON).
std::string sanitized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t length = utf8SequenceLength(text.substr(offset));
    if (length == 0) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[offset]));
      out += buffer;
      ++offset;
    } else {
      out.append(text, offset, length);
      offset += length;
    }
  }
  return out;
}

// The reader's message without its "[json.exception.…] " tag, and with the token it
// quotes cut to its end: that token can be a whole megabyte-long string.
Error notJson(std::string_view message) {
  if (message.starts_with("[json.exception.")) {
    const auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  std::string text(message);
  constexpr std::string_view kLastRead = "last read: '";
  constexpr std::size_t kKeep = 40;
  const auto tokenStart = text.find(kLastRead);
  if (tokenStart != std::string::npos) {
    const std::size_t from = tokenStart + kLastRead.size();
    const std::size_t to = text.size() - (text.ends_with('\'') ? 1 : 0);
    if (to > from + kKeep + 8) {
      std::size_t keepFrom = to - kKeep;
      while (keepFrom < to && (static_cast<unsigned char>(text[keepFrom]) & 0xC0) == 0x80) {
        ++keepFrom;
      }
      text.replace(from, keepFrom - from, "...");
    }
  }
  return makeError("The given data was not valid JSON: " + sanitized(text) + ".");
}

Error tooDeep() {
  return makeError("The given data was not valid JSON: arrays and objects nested deeper than " +
                   std::to_string(kMaxDepth) + " levels.");
}

Error notUtf8(std::string_view text, std::size_t offset) {
  return makeError("The given data was not valid JSON: the text is not valid UTF-8 (byte " +
                   hexByte(static_cast<unsigned char>(text[offset])) + " at offset " +
                   std::to_string(offset) + ").");
}

// Writes `text` as a JSON string the way nlohmann's dump() does with default settings.
// Returns the offset of the first byte that is not UTF-8, or npos when all is written.
std::size_t writeString(std::string_view text, std::string& out) {
  out += '"';
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x80) {
      const std::size_t length = utf8SequenceLength(text.substr(offset));
      if (length == 0) return offset;
      out.append(text, offset, length);
      offset += length;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
          out += buffer;
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++offset;
  }
  out += '"';
  return std::string_view::npos;
}

template <class Integer>
void writeInteger(Integer value, std::string& out) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A container being written: where its next element is, and how many were begun.
struct Frame {
  const Value* container;
  Value::const_iterator next;
  std::size_t begun = 0;
};

// The member path of the element each of the first `depth` frames is writing.
std::string pathOf(const std::vector<Frame>& stack, std::size_t depth) {
  std::string path;
  for (std::size_t i = 0; i < depth; ++i) {
    const Frame& frame = stack[i];
    if (frame.container->is_object()) {
      if (!path.empty()) path += '.';
      path += std::prev(frame.next).key();
    } else {
      path += '[' + std::to_string(frame.begun - 1) + ']';
    }
  }
  return path;
}

Error notWritable(std::string what, const std::string& path, std::string_view text,
                  std::size_t offset) {
  Error error = makeError("Cannot write " + what + (path.empty() ? "the top-level value" : path) +
                          ": the text is not valid UTF-8 (byte " +
                          hexByte(static_cast<unsigned char>(text[offset])) + " at offset " +
                          std::to_string(offset) + ").");
  error.userInfo.emplace_back("codingPath", path);
  return error;
}

// Builds the value from nlohmann's reader events, which come from a loop with its own
// heap stack, so depth costs memory, not call stack. Not nlohmann's own builder: it
// adds each member to an ordered_map whose vector, on growing, copies (not moves) the
// members already in it, because their keys are const; a copy is a deep, recursive
// one. Here an object's members are collected first and moved into a map with room
// for all of them.
class DocumentBuilder {
 public:
  bool null() { return add(Value(nullptr)); }
  bool boolean(bool value) { return add(Value(value)); }
  bool number_integer(Value::number_integer_t value) { return add(Value(value)); }
  bool number_unsigned(Value::number_unsigned_t value) { return add(Value(value)); }
  bool number_float(Value::number_float_t value, const std::string& lexeme) {
    // A literal that is exactly a whole number within 64 bits ("50.0", "5e1",
    // "9007199254740993.0") is kept as that integer, exactly.
    if (auto whole = exactWholeNumber(lexeme)) return add(Value(*whole));
    // Any other literal whose nearest double looks like such a number ("1e-400",
    // "50.00000000000000001", one just below -2^63) must not pass for one: keep it off
    // the whole numbers, or out of range where every double is whole.
    if (std::isfinite(value) && std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63) {
      value = std::fabs(value) < 0x1p52 ? std::nextafter(value, std::signbit(value) ? -HUGE_VAL : HUGE_VAL)
                                        : std::copysign(0x1p64, value);
    }
    return add(Value(value));
  }
  bool string(std::string& value) { return add(Value(std::move(value))); }
  bool binary(Value::binary_t& value) { return add(Value(std::move(value))); }

  bool start_object(std::size_t) {
    if (tooDeep()) return false;
    open_.emplace_back();
    open_.back().isObject = true;
    return true;
  }
  bool key(std::string& key) {
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() {
    Container container = std::move(open_.back());
    open_.pop_back();
    Value object(Value::value_t::object);
    moveMembers(container.members, object.get_ref<Value::object_t&>());
    return add(std::move(object));
  }
  bool start_array(std::size_t) {
    if (tooDeep()) return false;
    open_.emplace_back();
    return true;
  }
  bool end_array() {
    Value array(Value::value_t::array);
    array.get_ref<Value::array_t&>() = std::move(open_.back().elements);
    open_.pop_back();
    return add(std::move(array));
  }

  bool parse_error(std::size_t position, const std::string&, const Value::exception& error) {
    errorPosition_ = position;
    errorMessage_ = error.what();
    return false;
  }

  Value take() { return std::move(root_); }
  std::size_t errorPosition() const { return errorPosition_; }
  const std::string& errorMessage() const { return errorMessage_; }
  bool wasTooDeep() const { return tooDeep_; }

 private:
  struct Container {
    bool isObject = false;
    std::string key;
    std::vector<std::pair<std::string, Value>> members;
    Value::array_t elements;
  };

  bool tooDeep() {
    tooDeep_ = open_.size() >= kMaxDepth;
    return tooDeep_;
  }

  bool add(Value value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Container& top = open_.back(); top.isObject) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
    return true;
  }

  // A key given twice keeps its first place and its last value, as nlohmann's
  // ordered_map does.
  static void moveMembers(std::vector<std::pair<std::string, Value>>& members,
                          Value::object_t& map) {
    map.reserve(members.size());
    // Records have a handful of members, found fastest by a scan; large objects go
    // through a hash table.
    constexpr std::size_t kScanLimit = 16;
    const bool hashed = members.size() > kScanLimit;
    std::unordered_map<std::string_view, std::size_t> places;
    if (hashed) places.reserve(members.size());
    for (auto& [key, value] : members) {
      std::size_t place = map.size();
      if (hashed) {
        if (auto found = places.find(key); found != places.end()) place = found->second;
      } else {
        for (std::size_t i = 0; i < map.size(); ++i) {
          if (map.begin()[static_cast<std::ptrdiff_t>(i)].first == key) place = i;
        }
      }
      if (place < map.size()) {
        map.begin()[static_cast<std::ptrdiff_t>(place)].second = std::move(value);
        continue;
      }
      map.emplace_back(std::move(key), std::move(value));
      // The map has room for every member, so its keys stay where they are.
      if (hashed) places.emplace(map.back().first, place);
    }
  }

  std::vector<Container> open_;
  Value root_;
  std::size_t errorPosition_ = 0;
  std::string errorMessage_;
  bool tooDeep_ = false;
};

}  // namespace

Result<Value> parse(std::string_view text) {
  // nlohmann ends the text at a NUL byte and would read "{}\0garbage" as "{}"; no JSON
  // text holds one, not even in a string.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return makeError("The given data was not valid JSON: a NUL byte at offset " +
                     std::to_string(nul) + ".");
  }
  DocumentBuilder builder;
  const char* begin = text.empty() ? "" : text.data();
  if (Value::sax_parse(begin, begin + text.size(), &builder)) return builder.take();
  if (builder.wasTooDeep()) return tooDeep();
  // The position counts the bytes read, the offending one last.
  const std::size_t invalid = firstInvalidUtf8(text);
  if (invalid < text.size() && invalid < builder.errorPosition()) return notUtf8(text, invalid);
  return notJson(builder.errorMessage());
}

// Our own loop over the containers instead of nlohmann's recursive dump(), so that any
// depth that parse() accepts can be written back.
Result<std::string> write(const Value& value) {
  std::string out;
  std::vector<Frame> stack;
  const Value* pending = &value;
  for (;;) {
    if (pending != nullptr) {
      const Value& current = *pending;
      pending = nullptr;
      if (current.is_object() || current.is_array()) {
        out += current.is_object() ? '{' : '[';
        stack.push_back({&current, current.cbegin()});
      } else if (current.is_string()) {
        const auto& text = current.get_ref<const std::string&>();
        const std::size_t bad = writeString(text, out);
        if (bad != std::string_view::npos) {
          return notWritable("", pathOf(stack, stack.size()), text, bad);
        }
      } else if (current.is_number_integer() && !current.is_number_unsigned()) {
        writeInteger(current.get<std::int64_t>(), out);
      } else if (current.is_number_unsigned()) {
        writeInteger(current.get<std::uint64_t>(), out);
      } else if (current.is_boolean()) {
        out += current.get<bool>() ? "true" : "false";
      } else if (current.is_null()) {
        out += "null";
      } else {
        out += current.dump();  // floats, binary: leaves, so dump() does not recurse
      }
    }
    if (stack.empty()) break;
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.begun++ > 0) out += ',';
    if (top.container->is_object()) {
      const std::string& key = top.next.key();
      const std::size_t bad = writeString(key, out);
      if (bad != std::string_view::npos) {
        return notWritable("a key of ", pathOf(stack, stack.size() - 1), key, bad);
      }
      out += ':';
    }
    pending = &*top.next;
    ++top.next;
  }
  return out;
}

}  // namespace vorlane::platform::json
