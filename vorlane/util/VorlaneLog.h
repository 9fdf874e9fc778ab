#pragma once

#include <string_view>

namespace vorlane {

// The library's log: one line per message in the system log, the level's prefix followed
// directly by the message, as it is but for the user information of URLs, which is hidden
// (platform::redactUserInfo). No filter, no buffering; callable from any thread. Values
// the library inserts from outside have their control characters escaped
// (escapedControls), so each of its entries is one line; a message the app passes keeps
// its own.
class VorlaneLog {
 public:
  static void i(std::string_view message);  // "vorlane [INFO] "
  static void w(std::string_view message);  // "vorlane [WARNING] "
  static void e(std::string_view message);  // "vorlane [ERROR] "
};

}  // namespace vorlane

// The same three operations for foreign code (C, Objective-C, Swift): each takes one
// UTF-8 string; a null pointer logs the empty message.
extern "C" {
void vorlane_log_i(const char* message);
void vorlane_log_w(const char* message);
void vorlane_log_e(const char* message);
}
