#pragma once

#include <memory>
#include <mutex>
#include <string>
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

// Standard error: each entry as the line and a newline, whole lines only.
class StandardErrorLog : public SystemLog {
 public:
  void write(LogLevel level, std::string_view line) override;
};

// syslog(3), the line passed as the argument of "%s". Where the system log cannot be
// reached (nothing listens at `socketPath`, as in most containers) each entry goes to
// `fallback` instead, when there is one, rather than vanishing. Whether it can be reached
// is found once, at the first entry.
class SyslogLog : public SystemLog {
 public:
  static constexpr const char* kSocketPath = "/dev/log";

  explicit SyslogLog(std::shared_ptr<SystemLog> fallback = std::make_shared<StandardErrorLog>(),
                     std::string socketPath = kSocketPath);
  void write(LogLevel level, std::string_view line) override;

 private:
  std::shared_ptr<SystemLog> fallback_;
  std::string socketPath_;
  std::once_flag probed_;
  bool reachable_ = false;
};

// Writes every entry to another log and mirrors it to standard error (for the demo). The
// default other log is syslog with no fallback: the mirror already shows every line.
class StderrMirrorLog : public SystemLog {
 public:
  explicit StderrMirrorLog(std::shared_ptr<SystemLog> next = std::make_shared<SyslogLog>(nullptr));
  void write(LogLevel level, std::string_view line) override;

 private:
  std::shared_ptr<SystemLog> next_;
  StandardErrorLog mirror_;
};

// Writes `line` to the installed system log with the user information of every URL in it
// hidden (redactUserInfo): the one way the library and its platform write a line, so a
// password reaches no log from whatever text brought it in.
void writeLogLine(LogLevel level, std::string_view line);

}  // namespace vorlane::platform
