#include "standins/ConfigServerStandIn.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace vorlane::standins {

struct ConfigServerStandIn::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::map<std::string, std::string> documents;  // by request path
  std::atomic<int> requests{0};
  std::atomic<bool> listenEnded{false};
};

ConfigServerStandIn::ConfigServerStandIn() : impl_(std::make_unique<Impl>()) {
  // Headers and body go out as separate writes; without this, Nagle's algorithm holds the
  // body back for the client's delayed acknowledgement (tens of milliseconds a download).
  impl_->server.set_tcp_nodelay(true);
  impl_->server.Get(R"(/publishers/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    ++impl_->requests;
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->documents.find(request.path);
    if (it == impl_->documents.end()) {
      response.status = 404;
      response.set_content("<html><body>Not Found</body></html>", "text/html");
      return;
    }
    // Given through a provider of known length, the document goes out uncompressed, as
    // a static file server sends it (httplib would brotli it, at over a millisecond).
    if (it->second.empty()) return response.set_content("", "application/json");
    auto body = std::make_shared<std::string>(it->second);
    response.set_content_provider(body->size(), "application/json",
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                    return true;
                                  });
  });
  // httplib's stop() waits for every idle kept-alive connection to time out (5 s by
  // default), so a program ended that long after its last fetch. With 0 an idle
  // connection closes within milliseconds; requests that follow at once still share it.
  impl_->server.set_keep_alive_timeout(0);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listenEnded = true;
  });
  // The socket already listens; connections wait in its backlog until the loop runs.
}

ConfigServerStandIn::~ConfigServerStandIn() {
  // stop() before the accept loop has started would be lost and leave join() waiting.
  while (!impl_->server.is_running() && !impl_->listenEnded) std::this_thread::yield();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void ConfigServerStandIn::setDocument(const std::string& publisherCode, std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->documents["/publishers/" + publisherCode + "/configs/production/app-config.json"] = std::move(body);
}

std::string ConfigServerStandIn::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

int ConfigServerStandIn::requestCount() const { return impl_->requests.load(); }

}  // namespace vorlane::standins
