#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace vorlane::testing {

// An HTTP (or, given a certificate and key, HTTPS) server on 127.0.0.1 at a port the
// system picks, for tests of real clients. Register handlers on routes(), then start().
// Each connection serves one request, so stopping never waits for idle keep-alives.
class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  LoopbackHttpServer(const std::string& certificatePath, const std::string& keyPath);
  // Stops listening and waits for handlers under way (release any that are held first).
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  httplib::Server& routes() { return *server_; }
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for a TLS server).
  std::string url(const std::string& path) const;

 private:
  LoopbackHttpServer(std::unique_ptr<httplib::Server> server, std::string scheme);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = -1;
  std::atomic<bool> listenEnded_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, for as long as
// the object lives (so no other test can take it meanwhile).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = -1;
};

}  // namespace vorlane::testing
