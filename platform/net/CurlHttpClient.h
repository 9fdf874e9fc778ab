#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/HttpClient.h"

namespace vorlane::platform {

// The default HTTP client, over libcurl. One worker thread drives every transfer through
// a curl multi handle, so requests run side by side and callers never wait; completions
// run one at a time, in the order transfers end, on the client's own callback thread.
//
// Like a mobile platform's default session: TLS peers and host names are verified,
// redirects are followed (from https to https only, from http to http or https), and a
// GET gives up once no data has arrived for `idleTimeout`; it has no total time-out. A
// POST, and a GET given a time-out, ends at its own total time-out (one that is not
// positive falls back to the idle rule); the connection goes with it.
//
// Transport errors are Errors in kHttpErrorDomain with the platform's negative codes
// (-1001 timed out, -1002 unsupported URL, -1003 host not found, -1004 cannot connect,
// -1005 connection lost, -1007 too many redirects, -1103 body too large, -1200 TLS
// failed, -1202 certificate not trusted, -999 cancelled, -1 anything else); their
// userInfo carries the failing URL and curl's own message. A URL that HttpUrl refuses is
// answered with -1002 (not http or https) or -1000 (any other fault) without a request.
class CurlHttpClient : public HttpClient {
 public:
  struct Options {
    std::chrono::seconds idleTimeout{60};
    long maxRedirects = 16;
    // A body larger than this fails with -1103 instead of filling memory. A body is held
    // once: it costs its own size, and about 1 MiB more while it is handed on.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // A PEM file of certificate authorities to trust instead of the system's; empty for
    // the system's.
    std::string caBundlePath;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  // Ends the transfers under way: each completion still runs once, with -999 cancelled
  // (or with its answer, where that had already come).
  // Safe to run inside any completion of this client, on either of its threads: that
  // thread then finishes the rest on its own and ends.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  using HttpClient::get;
  void get(const std::string& url, HttpHeaders headers, HttpCompletion completion) override;
  void get(const std::string& url, HttpHeaders headers, std::chrono::milliseconds timeout,
           HttpCompletion completion) override;
  void post(const std::string& url, HttpHeaders headers, std::string body,
            std::chrono::milliseconds timeout, HttpCompletion completion) override;
  // Completes on the worker thread itself; refusals, cancellations and bodies over 64 KiB
  // still come on the callback thread.
  void postFromTransferThread(const std::string& url, HttpHeaders headers, std::string body,
                              std::chrono::milliseconds timeout, HttpCompletion completion) override;

  struct Transfer;
  struct State;

 private:
  // Without a positive total time-out the idle rule applies.
  void start(const std::string& url, std::unique_ptr<Transfer> transfer,
             std::optional<std::chrono::milliseconds> totalTimeout);
  std::unique_ptr<Transfer> makePost(HttpHeaders headers, std::string body, HttpCompletion completion);

  Options options_;
  std::shared_ptr<State> state_;  // shared with the worker thread, which may outlive this
  std::thread worker_;
};

}  // namespace vorlane::platform
