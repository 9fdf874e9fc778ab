#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vorlane::testing {

// A server on 127.0.0.1 that takes every connection and never finishes an answer:
// `silent` reads the request and sends nothing; `trickle` sends a chunked 200 and then one
// byte of body every 20 ms, forever. It counts the connections its clients close, so a
// test can wait until a client has let one go.
class StallingServer {
 public:
  enum class Mode { silent, trickle };

  explicit StallingServer(Mode mode);
  // Closes every connection still open.
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path) const;
  // Whether clients have closed `count` connections within `timeout`.
  bool waitClosed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  void serve();

  Mode mode_;
  int listener_ = -1;
  int wake_ = -1;  // an eventfd that ends serve()
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  int closed_ = 0;
  std::thread thread_;
};

}  // namespace vorlane::testing
