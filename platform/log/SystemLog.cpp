#include "platform/log/SystemLog.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace vorlane::platform {

namespace {
int priorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Error: return LOG_ERR;
  }
  return LOG_INFO;
}
}  // namespace

void SyslogLog::write(LogLevel level, std::string_view line) {
  const std::string entry(line);  // syslog needs a terminated string
  syslog(LOG_USER | priorityOf(level), "%s", entry.c_str());
}

StderrMirrorLog::StderrMirrorLog(std::shared_ptr<SystemLog> next) : next_(std::move(next)) {}

void StderrMirrorLog::write(LogLevel level, std::string_view line) {
  if (next_) next_->write(level, line);
  static std::mutex stderrMutex;  // one whole line at a time
  std::lock_guard lock(stderrMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace vorlane::platform
