#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/ui/Geometry.h"

namespace vorlane::platform {

// A stored layout: what an app's interface file holds for one view or view controller,
// as a small record of values by key. Decoding from it can fail: a record marked
// unreadable (a damaged or foreign file), a required key missing, or a key holding a value
// of another kind all make the decoding constructor yield nullptr.
//
// Keys read by the view system:
//   View:           "frame" (CGRect, required),
//                   "translatesAutoresizingMaskIntoConstraints" (bool, optional)
//   ViewController: "nibName" (text, optional)
// Derived classes may read keys of their own.
class Coder {
 public:
  using Value = std::variant<bool, double, std::string, CGRect, EdgeInsets>;

  static constexpr const char* kFrameKey = "frame";
  static constexpr const char* kTranslatesAutoresizingMaskKey =
      "translatesAutoresizingMaskIntoConstraints";
  static constexpr const char* kNibNameKey = "nibName";

  Coder() = default;

  // A record that cannot be read at all: every decoding from it fails.
  static Coder unreadable() {
    Coder coder;
    coder.readable_ = false;
    return coder;
  }

  bool isReadable() const { return readable_; }

  Coder& encode(const std::string& key, Value value) {
    values_[key] = std::move(value);
    return *this;
  }
  bool contains(const std::string& key) const { return values_.count(key) != 0; }

  // The value under `key` when it is there and of kind T; none otherwise (also when the
  // record is unreadable). Use contains() to tell a missing key from one of another kind.
  template <class T>
  std::optional<T> decode(const std::string& key) const {
    if (!readable_) return std::nullopt;
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    return std::nullopt;
  }

  // Whether an optional key is usable: absent, or present with a value of kind T.
  template <class T>
  bool optionalKeyIsValid(const std::string& key) const {
    return !contains(key) || decode<T>(key).has_value();
  }

 private:
  bool readable_ = true;
  std::map<std::string, Value> values_;
};

}  // namespace vorlane::platform
