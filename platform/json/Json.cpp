/*
 * Writes JSON text. writeString escapes one string the way nlohmann's dump() does, and either
 * replaces each byte that is not UTF-8 or stops at it. write() walks a whole value with an
 * explicit stack of Frames instead of recursion. Each Frame holds its container, its next element
 * and how many elements were begun, so pathOf can rebuild the member path of a failing string. A
 * string or key that is not valid UTF-8 ends write() with a dataCorrupted error that carries that
 * path as codingPath.
 */
#include "platform/json/Json.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/Utf8.h"

namespace vorlane::platform::json {

namespace {

Error makeError(std::string description) {
  return Error{kJsonErrorDomain, static_cast<long>(ErrorCode::dataCorrupted),
               std::move(description), {}};
}

std::string hexByte(unsigned char byte) {
  char buffer[8];
  // For example, byte 0xC3 gives "0xC3", and the buffer of 8 holds it with its terminator.
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

}  // namespace

// The way nlohmann's dump() writes a string with default settings.
std::size_t writeString(std::string_view text, std::string& out, InvalidUtf8 invalid) {
  out += '"';
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x80) {
      const std::size_t length = utf8SequenceLength(text.substr(offset));
      // A length of 0 means no valid sequence starts here. With stop, the offset of that byte is
      // returned so the caller can name it.
      if (length == 0) {
        if (invalid == InvalidUtf8::stop) return offset;
        // This is U+FFFD in UTF-8. Only the one bad byte is skipped, so each invalid byte becomes
        // its own replacement character.
        out += "\xEF\xBF\xBD";
        ++offset;
        continue;
      }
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
  // npos tells the caller that the whole text was written.
  return std::string_view::npos;
}

namespace {

template <class Integer>
void writeInteger(Integer value, std::string& out) {
  char buffer[24];
  // 24 chars hold any 64-bit integer: 20 digits at most, plus a sign.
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
      // next has already moved past the element being written, so that element's key sits just
      // before it.
      path += std::prev(frame.next).key();
    } else {
      // begun counts the elements started, so the one being written is begun - 1; for example, the
      // third element gives [2].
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

}  // namespace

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
        const std::size_t bad = writeString(text, out, InvalidUtf8::stop);
        if (bad != std::string_view::npos) {
          // The string is the element of the top frame, so every frame contributes to its path.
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
    // A finished container closes, and the loop resumes its parent's frame.
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    // A comma goes before every element but the first.
    if (top.begun++ > 0) out += ',';
    if (top.container->is_object()) {
      const std::string& key = top.next.key();
      const std::size_t bad = writeString(key, out, InvalidUtf8::stop);
      if (bad != std::string_view::npos) {
        // The key belongs to the top container itself, so the path stops one frame short. An empty
        // path reads as the top-level value.
        return notWritable("a key of ", pathOf(stack, stack.size() - 1), key, bad);
      }
      out += ':';
    }
    // The element is written on the next turn; a container pushes its own frame there.
    pending = &*top.next;
    ++top.next;
  }
  return out;
}

}  // namespace vorlane::platform::json
