/*
 * Writes each message to the system log at its level, after the level's tag, and offers the same
 * three calls to C callers.
 */
#include "vorlane/util/VorlaneLog.h"

#include <string>

#include "platform/log/SystemLog.h"

namespace vorlane {

namespace {
void writeLine(platform::LogLevel level, std::string_view prefix, std::string_view message) {
  std::string line;
  // One allocation for the whole line; prefix and message are joined so the system log receives
  // them as a single entry.
  line.reserve(prefix.size() + message.size());
  line.append(prefix).append(message);
  platform::writeLogLine(level, line);
}
}  // namespace

void VorlaneLog::i(std::string_view message) {
  writeLine(platform::LogLevel::Info, "vorlane [INFO] ", message);
}
void VorlaneLog::w(std::string_view message) {
  writeLine(platform::LogLevel::Warning, "vorlane [WARNING] ", message);
}
void VorlaneLog::e(std::string_view message) {
  writeLine(platform::LogLevel::Error, "vorlane [ERROR] ", message);
}

}  // namespace vorlane

extern "C" {
// A null pointer becomes the empty message, since a string_view must not be built from a null
// pointer.
void vorlane_log_i(const char* message) { vorlane::VorlaneLog::i(message ? message : ""); }
void vorlane_log_w(const char* message) { vorlane::VorlaneLog::w(message ? message : ""); }
void vorlane_log_e(const char* message) { vorlane::VorlaneLog::e(message ? message : ""); }
}
