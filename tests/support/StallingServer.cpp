/*
 * Runs the stalling server on one thread. The constructor binds a listener to a kernel-chosen
 * loopback port and starts serve(). serve() polls the eventfd, the listener and each open
 * connection in one loop. In trickle mode poll wakes every 20 ms so a one-byte chunk can go to
 * each connection; in silent mode it blocks until something happens. The destructor writes to the
 * eventfd, which ends the loop, then joins and closes the descriptors.
 */
#include "tests/support/StallingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace vorlane::testing {

namespace {
constexpr auto kTrickleInterval = std::chrono::milliseconds(20);
}  // namespace

StallingServer::StallingServer(Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is left 0 so the kernel picks a free port; getsockname then reads back which one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // If any step fails, port_ stays -1, yet the serving thread still starts.
  if (listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      ::listen(listener_, SOMAXCONN) == 0)
    port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

StallingServer::~StallingServer() {
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(wake_);
  ::close(listener_);
}

std::string StallingServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool StallingServer::waitClosed(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

void StallingServer::serve() {
  static constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
  static constexpr char kByte[] = "1\r\n \r\n";  // a chunk of one byte
  std::vector<int> open;
  auto nextByte = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<pollfd> watched = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
    for (int fd : open) watched.push_back({fd, POLLIN, 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kTrickleInterval).count();
    ::poll(watched.data(), watched.size(), mode_ == Mode::trickle ? static_cast<int>(wait) : -1);
    // The wake descriptor is checked before anything else, so shutdown wins over pending
    // connections or data.
    if (watched[0].revents != 0) break;
    std::vector<int> still;
    // Starts at 2 to skip the eventfd and listener; each connection is kept unless it reads as
    // closed.
    for (std::size_t i = 2; i < watched.size(); ++i) {
      const int fd = watched[i].fd;
      if (watched[i].revents != 0) {
        char buffer[4096];
        // Reads without blocking and discards what it gets, draining requests; EAGAIN or EINTR
        // leave the connection open, while 0 bytes or another error count as closed.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {  // the client has let go
          ::close(fd);
          std::lock_guard lock(mutex_);
          ++closed_;
          changed_.notify_all();
          continue;
        }
      }
      still.push_back(fd);
    }
    open.swap(still);
    if (watched[1].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // The chunked head goes once, at accept; silent mode sends nothing at all.
        if (mode_ == Mode::trickle) (void)::send(fd, kHead, sizeof kHead - 1, MSG_NOSIGNAL);
        open.push_back(fd);
      }
    }
    // Timing comes from the clock, not poll's return, since poll also returns early when a
    // connection has data.
    if (mode_ == Mode::trickle && std::chrono::steady_clock::now() >= nextByte) {
      nextByte = std::chrono::steady_clock::now() + kTrickleInterval;
      // MSG_DONTWAIT skips a byte rather than blocking on a full buffer; MSG_NOSIGNAL keeps a
      // closed peer from raising SIGPIPE.
      for (int fd : open) (void)::send(fd, kByte, sizeof kByte - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  }
  for (int fd : open) ::close(fd);
}

}  // namespace vorlane::testing
