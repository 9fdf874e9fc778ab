#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <simdjson.h>

#include "platform/Error.h"
#include "platform/json/Json.h"
#include "platform/json/Numbers.h"

// Reading one JSON text with simdjson's on-demand parser, straight into what the caller
// builds, with no tree in between. simdjson checks only what a reader asks for, so the
// reader here asks for every value of the text, also the ones the caller skips: a text is
// read only when it is JSON as a whole, and its first fault ends the reading as
// dataCorrupted, whatever the caller met before it. A file that includes this must be
// built with simdjson's compile definitions (link simdjson::simdjson): its on-demand
// types read the parser's fields inline.
namespace vorlane::platform::json {

namespace ondemand = simdjson::ondemand;

// What a value is; `unread` once the reading broke.
enum class Kind { null, boolean, number, string, array, object, unread };

// "null", "a boolean", "a number", ...
std::string_view describeKind(Kind kind);

class Reading {
 public:
  explicit Reading(std::string_view text);
  // Reads `text` where it lies when its capacity has kReadingSpareBytes to spare, and
  // frees it with the reading.
  explicit Reading(std::string&& text);
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  // Reads the text's one top-level value with `read(ondemand::value&)`, then checks that
  // nothing follows it.
  template <class Read>
  void readTop(Read&& read) {
    if (broken()) return;
    ondemand::array top;
    if (!check(document_.get_array().get(top))) return;
    std::size_t count = 0;
    for (auto element : top) {
      ondemand::value value;
      if (!check(element.get(value))) return;
      if (++count > 1) return fail("more than one value");
      read(value);
      if (broken()) return;
    }
    if (count == 0) return fail("no value");
    if (document_.current_location().error() != simdjson::OUT_OF_BOUNDS) fail("more than one value");
  }

  bool broken() const { return broken_.has_value(); }
  // The text as given, less its byte order mark.
  std::string_view text() const { return std::string_view(text_).substr(1, length_ - 2); }
  // The fault that ended the reading, as a dataCorrupted error that names it and says
  // where it is (TextFault.h).
  Error error() const;

  // What `value` is. A plain enumeration, not an optional one: that one goes back to the
  // caller through memory, at a cost that showed in every value read.
  Kind kindOf(ondemand::value& value) {
    if (broken()) return Kind::unread;
    ondemand::json_type type;
    if (!check(value.type().get(type))) return Kind::unread;
    switch (type) {
      case ondemand::json_type::array: return Kind::array;
      case ondemand::json_type::object: return Kind::object;
      case ondemand::json_type::number: return Kind::number;
      case ondemand::json_type::string: return Kind::string;
      case ondemand::json_type::boolean: return Kind::boolean;
      case ondemand::json_type::null: return Kind::null;
    }
    fail("a value of no JSON type");
    return Kind::unread;
  }
  // Reads `value`, of any kind, to its end, checking that it is JSON.
  void skip(ondemand::value& value);
  // The values of scalars of the kind kindOf() gave; nullopt when the reading broke.
  std::optional<bool> boolean(ondemand::value& value);
  std::optional<std::string_view> numberLiteral(ondemand::value& value);  // as written
  std::optional<std::string_view> string(ondemand::value& value);  // unescaped; valid until the next string

  // A member's key as the text has it, for a caller that looks only for known names.
  class RawKey {
   public:
    RawKey(Reading& reading, ondemand::field& field) : reading_(reading), field_(field) {}
    // Whether the key is `name`, which holds no quote, backslash or control character:
    // compared on the raw bytes, which the padding keeps readable past any key.
    bool is(std::string_view name) const {
      const char* const raw = field_.key().raw();
      return std::memcmp(raw, name.data(), name.size()) == 0 && raw[name.size()] == '"';
    }
    // The key unescaped; nullopt when that broke the reading.
    std::optional<std::string_view> text() const {
      std::string_view key;
      if (!reading_.memberKey(field_, key)) return std::nullopt;
      return key;
    }

   private:
    Reading& reading_;
    ondemand::field& field_;
  };

  // Each member of the object `value` in text order: `member(key, value)` must read the
  // value to its end (or skip() it). The key is a string_view, or a RawKey when `member`
  // takes one.
  template <class Member>
  void forEachMember(ondemand::value& value, Member&& member) {
    ondemand::object object;
    if (!enter() || !check(value.get_object().get(object))) return;
    for (auto result : object) {
      ondemand::field field;
      if (!check(std::move(result).get(field))) return;
      if constexpr (std::is_invocable_v<Member&, RawKey, ondemand::value&>) {
        ondemand::value memberValue = field.value();
        member(RawKey(*this, field), memberValue);
      } else {
        std::string_view key;
        if (!memberKey(field, key)) return;
        ondemand::value memberValue = field.value();
        member(key, memberValue);
      }
      if (broken()) return;
    }
    --depth_;
  }

  // Each element of the array `value` in order, with its index.
  template <class Element>
  void forEachElement(ondemand::value& value, Element&& element) {
    ondemand::array array;
    if (!enter() || !check(value.get_array().get(array))) return;
    std::size_t index = 0;
    for (auto item : array) {
      ondemand::value elementValue;
      if (!check(item.get(elementValue))) return;
      element(index++, elementValue);
      if (broken()) return;
    }
    --depth_;
  }

 private:
  bool check(simdjson::error_code code) {
    if (code == simdjson::SUCCESS) return true;
    fail(simdjson::error_message(code));
    return false;
  }
  void start();
  void fail(std::string_view reason);
  bool enter();
  bool memberKey(ondemand::field& field, std::string_view& key);
  std::optional<std::string_view> atom(ondemand::value& value);

  std::string text_;  // the text between brackets, padded for simdjson
  std::size_t length_ = 2;  // of the text and its brackets
  std::size_t markBytes_ = 0;  // of the byte order mark taken off the text
  ondemand::parser parser_;
  ondemand::document document_;
  std::size_t depth_ = 0;  // the brackets' level not counted
  std::optional<std::string> broken_;
};

}  // namespace vorlane::platform::json
