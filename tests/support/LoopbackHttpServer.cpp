#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorlane::testing {

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(std::make_unique<httplib::Server>(), "http") {}

LoopbackHttpServer::LoopbackHttpServer(const std::string& certificatePath, const std::string& keyPath)
    : LoopbackHttpServer(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str()), "https") {}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  server_->set_keep_alive_max_count(1);
  int listening = -1;
  server_->set_socket_options([&listening](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = socket;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // httplib listens with a backlog of 5: a burst of connections from a test would see
  // some dropped and retried a second later.
  if (port_ > 0 && listening >= 0) ::listen(listening, SOMAXCONN);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (!thread_.joinable()) return;
  // stop() does nothing until the accept loop runs; connections made before that wait
  // in the listen queue, so the loop is sure to start soon.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

void LoopbackHttpServer::start() {
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

RefusingPort::RefusingPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace vorlane::testing
