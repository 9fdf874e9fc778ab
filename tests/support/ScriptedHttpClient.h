#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"

namespace vorlane::platform {
class ThreadPool;
}

namespace vorlane::testing {

// An HTTP client whose answers the test gives. Every request is recorded; it is held
// until the test answers it, or answered at once when the test said so beforehand.
// Answers are delivered, one at a time, on the client's own callback thread, never on
// the caller's, as the real client does.
class ScriptedHttpClient : public platform::HttpClient {
 public:
  struct Request {
    std::string method;  // "GET" or "POST"
    std::string url;
    platform::HttpHeaders headers;
    std::string body;
    std::chrono::milliseconds timeout{0};  // 0: none given
  };

  ScriptedHttpClient();
  // Fails every request still held with -999 cancelled, delivers what is queued, and
  // joins the callback thread.
  ~ScriptedHttpClient() override;
  ScriptedHttpClient(const ScriptedHttpClient&) = delete;
  ScriptedHttpClient& operator=(const ScriptedHttpClient&) = delete;

  using platform::HttpClient::get;
  void get(const std::string& url, platform::HttpHeaders headers, platform::HttpCompletion completion) override;
  // Held like any other: the time-out is only recorded, the test decides the answer.
  void get(const std::string& url, platform::HttpHeaders headers, std::chrono::milliseconds timeout,
           platform::HttpCompletion completion) override;
  void post(const std::string& url, platform::HttpHeaders headers, std::string body,
            std::chrono::milliseconds timeout, platform::HttpCompletion completion) override;

  // From now on, answers each new request at once with `result` (still on the callback
  // thread).
  void answerEveryRequestWith(platform::HttpResult result);
  // From now on, holds each new request until answer() or fail() (the default).
  void holdRequests();

  // Answers request `index` (0 for the first one made) if it is held; false otherwise.
  bool answer(std::size_t index, platform::HttpResult result);
  bool fail(std::size_t index, platform::Error error);

  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  // Whether `count` requests were made within `timeout`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Returns once every answer given so far has been delivered and its completion returned.
  void waitUntilDelivered();
  // The thread that runs the completions.
  std::thread::id callbackThread() const { return callbackThread_; }

  // A response with `status` and `body` from `url`.
  static platform::HttpResult document(std::string body, long status = 200, std::string url = {});
  // A transport error in the real client's domain (-1004: could not connect).
  static platform::Error transportError(long code = -1004);

 private:
  void accept(Request request, platform::HttpCompletion completion);
  void deliver(platform::HttpCompletion completion, platform::HttpResult result);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  std::vector<std::optional<platform::HttpCompletion>> held_;  // by request index
  std::optional<platform::HttpResult> automaticAnswer_;
  std::unique_ptr<platform::ThreadPool> callbacks_;
  std::thread::id callbackThread_;
};

}  // namespace vorlane::testing
