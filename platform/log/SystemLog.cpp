/*
 * Implements the system logs: standard error written one whole line at a time, syslog(3) that
 * probes its socket once and otherwise hands entries to a fallback, and a mirror that writes to
 * another log and then to standard error. writeLogLine redacts URL user information before the log
 * installed in Services gets the line.
 */
#include "platform/log/SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Services.h"
#include "platform/net/Url.h"

namespace vorlane::platform {

namespace {
int priorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Error: return LOG_ERR;
  }
  // Reached only for a value outside the three enumerators, which then logs as info.
  return LOG_INFO;
}

// Whether a system log listens at `path`, tried as syslog(3) tries it: a datagram
// socket, then a stream socket. syslog(3) itself drops entries it cannot send.
bool listensAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path leaves no room for its terminating zero, so it counts as
  // unreachable.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    if (connected) return true;
  }
  return false;
}
}  // namespace

void StandardErrorLog::write(LogLevel, std::string_view line) {
  static std::mutex stderrMutex;  // one whole line at a time
  std::lock_guard lock(stderrMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

SyslogLog::SyslogLog(std::shared_ptr<SystemLog> fallback, std::string socketPath)
    : fallback_(std::move(fallback)), socketPath_(std::move(socketPath)) {}

void SyslogLog::write(LogLevel level, std::string_view line) {
  // The probe runs once, at the first entry from any thread; call_once makes other writers wait
  // for it, so reachable_ is never read before it is set.
  std::call_once(probed_, [this] { reachable_ = listensAt(socketPath_); });
  if (!reachable_ && fallback_) return fallback_->write(level, line);
  const std::string entry(line);  // syslog needs a terminated string
  syslog(LOG_USER | priorityOf(level), "%s", entry.c_str());
}

StderrMirrorLog::StderrMirrorLog(std::shared_ptr<SystemLog> next) : next_(std::move(next)) {}

void StderrMirrorLog::write(LogLevel level, std::string_view line) {
  if (next_) next_->write(level, line);
  mirror_.write(level, line);
}

void writeLogLine(LogLevel level, std::string_view line) {
  Services::systemLog()->write(level, redactUserInfo(line));
}

}  // namespace vorlane::platform
