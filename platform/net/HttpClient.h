#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace vorlane::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long statusCode = 0;
  HttpHeaders headers;  // as received, names in the server's letter case
  std::string url;      // the final URL, after redirects
};

// What one request ends with. A transport error may come with or without a response and
// body; a zero-length body is a body (present and empty), not an absent one.
struct HttpResult {
  std::optional<std::string> body;  // bytes
  std::optional<HttpResponse> response;
  std::optional<Error> error;
};

using HttpCompletion = std::function<void(HttpResult)>;

// Error domain of transport errors reported by the default client.
inline constexpr const char* kHttpErrorDomain = "NSURLErrorDomain";
// Code, in that domain, of a request that got no answer within its time.
inline constexpr long kHttpTimedOutCode = -1001;

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // One GET of `url` with the given headers. Never blocks the caller. The completion runs
  // exactly once, on the client's own serial callback queue and never inside this call
  // (a request made from a completion is answered after that completion has returned),
  // also when the URL cannot be used (then with an error, nothing sent). A URL
  // that HttpUrl refuses cannot be used, one with a dot segment in its path among them.
  virtual void get(const std::string& url, HttpHeaders headers, HttpCompletion completion) = 0;

  // The same without extra headers. An implementation brings it into its own scope with
  // `using HttpClient::get;`.
  void get(const std::string& url, HttpCompletion completion) { get(url, HttpHeaders{}, std::move(completion)); }

  // get() that gives up after `timeout` (as post() does), ending the transfer and its
  // connection, for a caller that stops waiting then anyway. Same contract as get(); a
  // timed-out request is answered with kHttpTimedOutCode. By default the plain get(): a
  // client that cannot end a request early still answers once, whenever it ends.
  virtual void get(const std::string& url, HttpHeaders headers, std::chrono::milliseconds /*timeout*/,
                   HttpCompletion completion) {
    get(url, std::move(headers), std::move(completion));
  }

  // One POST with the given headers and body that gives up after `timeout`. Same
  // contract as get().
  virtual void post(const std::string& url, HttpHeaders headers, std::string body,
                    std::chrono::milliseconds timeout, HttpCompletion completion) = 0;

  // post() for a caller whose completion is short and never blocks: it may run on the
  // thread that drives the transfers, sparing a hop to the callback queue. Still exactly
  // once and never inside this call, but not in order with the callback queue's
  // completions: it may run while one of those does. By default, post().
  virtual void postFromTransferThread(const std::string& url, HttpHeaders headers, std::string body,
                                      std::chrono::milliseconds timeout, HttpCompletion completion) {
    post(url, std::move(headers), std::move(body), timeout, std::move(completion));
  }
};

}  // namespace vorlane::platform
