#pragma once

#include <memory>
#include <string_view>

namespace vorlane::platform {

enum class LogLevel { Info, Warning, Error };

// The system log. One call writes one entry, the line exactly as given: it is never read
// as a format. Callable from any thread; the entry is written before the call returns.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(LogLevel level, std::string_view line) = 0;
};

// syslog(3), the line passed as the argument of "%s".
class SyslogLog : public SystemLog {
 public:
  void write(LogLevel level, std::string_view line) override;
};

// Writes every entry to another log and mirrors it to standard error (for the demo).
class StderrMirrorLog : public SystemLog {
 public:
  explicit StderrMirrorLog(std::shared_ptr<SystemLog> next = std::make_shared<SyslogLog>());
  void write(LogLevel level, std::string_view line) override;

 private:
  std::shared_ptr<SystemLog> next_;
};

}  // namespace vorlane::platform
