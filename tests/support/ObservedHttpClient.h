#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/HttpClient.h"
#include "tests/support/CompletionLog.h"

namespace vorlane::testing {

// Hands every request to a real client and records each completion once it has run
// (tagged 0 for a GET, 1 for a POST, with the URL), so a test can wait until all that a
// completion does has been done, a late answer that is dropped included.
class ObservedHttpClient : public platform::HttpClient {
 public:
  explicit ObservedHttpClient(std::shared_ptr<platform::HttpClient> inner) : inner_(std::move(inner)) {}

  using platform::HttpClient::get;
  void get(const std::string& url, platform::HttpHeaders headers, platform::HttpCompletion completion) override {
    inner_->get(url, std::move(headers), observed(0, url, std::move(completion)));
  }
  void get(const std::string& url, platform::HttpHeaders headers, std::chrono::milliseconds timeout,
           platform::HttpCompletion completion) override {
    inner_->get(url, std::move(headers), timeout, observed(0, url, std::move(completion)));
  }
  void post(const std::string& url, platform::HttpHeaders headers, std::string body,
            std::chrono::milliseconds timeout, platform::HttpCompletion completion) override {
    inner_->post(url, std::move(headers), std::move(body), timeout, observed(1, url, std::move(completion)));
  }
  // Where the inner client runs it: on its transfer thread, as in production.
  void postFromTransferThread(const std::string& url, platform::HttpHeaders headers, std::string body,
                              std::chrono::milliseconds timeout, platform::HttpCompletion completion) override {
    inner_->postFromTransferThread(url, std::move(headers), std::move(body), timeout,
                                   observed(1, url, std::move(completion)));
  }

  bool waitForCompletions(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return done_->waitFor(count, timeout);
  }
  std::vector<CompletionLog<std::string>::Call> completions() const { return done_->calls(); }

 private:
  platform::HttpCompletion observed(int tag, const std::string& url, platform::HttpCompletion completion) {
    return [done = done_, tag, url, completion = std::move(completion)](platform::HttpResult result) {
      completion(std::move(result));
      done->recorder(tag)(url);
    };
  }

  std::shared_ptr<platform::HttpClient> inner_;
  std::shared_ptr<CompletionLog<std::string>> done_ = std::make_shared<CompletionLog<std::string>>();
};

}  // namespace vorlane::testing
