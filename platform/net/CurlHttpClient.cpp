#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/json/Json.h"
#include "platform/net/Url.h"
#include "platform/runtime/BackgroundPool.h"

namespace vorlane::platform {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ErrorKind {
  long code;
  const char* description;
};

constexpr ErrorKind kCancelled{-999, "cancelled"};
constexpr ErrorKind kUnknown{-1, "unknown error"};
constexpr ErrorKind kBadUrl{-1000, "bad URL"};
constexpr ErrorKind kTimedOut{kHttpTimedOutCode, "The request timed out."};
constexpr ErrorKind kUnsupportedUrl{-1002, "unsupported URL"};
constexpr ErrorKind kHostNotFound{-1003, "A server with the specified hostname could not be found."};
constexpr ErrorKind kCannotConnect{-1004, "Could not connect to the server."};
constexpr ErrorKind kConnectionLost{-1005, "The network connection was lost."};
constexpr ErrorKind kTooManyRedirects{-1007, "too many HTTP redirects"};
constexpr ErrorKind kBadServerResponse{-1011, "bad server response"};
constexpr ErrorKind kTooLarge{-1103, "resource exceeds maximum size"};
constexpr ErrorKind kSecureConnectionFailed{
    -1200, "An SSL error has occurred and a secure connection to the server cannot be made."};
constexpr ErrorKind kUntrustedCertificate{-1202, "The certificate for this server is invalid."};

ErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnsupportedUrl;
    case CURLE_URL_MALFORMAT:
      return kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kHostNotFound;
    case CURLE_COULDNT_CONNECT:
      return kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return kTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
      return kBadServerResponse;
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_PEER_FAILED_VERIFICATION:
      return kUntrustedCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return kSecureConnectionFailed;
    default:
      return kUnknown;
  }
}

Error makeError(ErrorKind kind, const std::string& url, std::string detail) {
  Error error{kHttpErrorDomain, kind.code, kind.description, {}};
  error.userInfo.emplace_back("NSErrorFailingURLStringKey", redactedUrl(url));
  if (!detail.empty()) error.userInfo.emplace_back("NSDebugDescription", std::move(detail));
  return error;
}

// A header line that would break the request apart cannot be sent as given.
bool isSendable(const std::string& text) { return text.find_first_of("\r\n", 0, 3) == std::string::npos; }

}  // namespace

Error unusableUrlError(const std::string& url, const UrlRefusal& refusal) {
  return makeError(refusal.unsupportedScheme ? kUnsupportedUrl : kBadUrl, url, refusal.reason);
}

// A response body held once. A std::string that grows copies what it holds into a buffer
// twice as large, so a body near the cap briefly costs twice the cap. Past a small size
// the bytes go to pages mapped for this body, which grow by adding mappings, never by
// copying; handing them on copies them step by step into one string, giving each step's
// pages back once copied. A body of N bytes so costs N and one step, and the mappings
// never add up to much more than the cap. A small body stays in a string, as most do.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  ~BodyBuffer() { unmap(); }

  void setLimit(std::size_t bytes) { limit_ = bytes; }
  bool fits(std::size_t more) const { return more <= limit_ - size_; }

  // Room ahead for a declared length; none for a length past the limit.
  void reserve(std::size_t bytes) {
    if (size_ > 0 || bytes > limit_) return;
    if (bytes <= kSmallBody) {
      small_.reserve(bytes + json::kReadingSpareBytes);
    } else {
      map(bytes);
    }
  }

  // False when the bytes would pass the limit or memory for them cannot be had.
  bool append(const char* data, std::size_t n) {
    if (!fits(n)) return false;
    if (mappings_.empty() && size_ + n <= kSmallBody) {
      small_.append(data, n);
      size_ += n;
      return true;
    }
    if (mappings_.empty() && !small_.empty()) {
      // Outgrown: what the string holds moves to the first mapping.
      if (!map(std::min(std::max(size_ + n, 2 * kSmallBody), limit_))) return false;
      std::memcpy(mappings_.back().data, small_.data(), small_.size());
      mappings_.back().used = small_.size();
      small_ = std::string();
    }
    while (n > 0) {
      if (mappings_.empty() || mappings_.back().used == mappings_.back().length) {
        // At least what has come so far: as few mappings as doubling makes, none past the limit.
        if (!map(std::min(std::max(n, size_), limit_ - size_))) return false;
      }
      Mapping& last = mappings_.back();
      const std::size_t k = std::min(n, last.length - last.used);
      std::memcpy(last.data + last.used, data, k);
      last.used += k;
      size_ += k;
      data += k;
      n -= k;
    }
    return true;
  }

  // The body as one string, with room to spare so that a JSON reader reads it where it
  // lies; the buffer is empty afterwards.
  std::string take() {
    std::string out = std::move(small_);
    out.reserve(size_ + json::kReadingSpareBytes);  // pages the copy has not reached cost nothing
    for (const Mapping& m : mappings_) {
      for (std::size_t offset = 0; offset < m.used; offset += kStep) {
        const std::size_t k = std::min(kStep, m.used - offset);
        out.append(m.data + offset, k);
        madvise(m.data + offset, k, MADV_DONTNEED);
      }
    }
    unmap();
    small_ = std::string();
    size_ = 0;
    return out;
  }

 private:
  struct Mapping {
    char* data;
    std::size_t length;
    std::size_t used;
  };
  static constexpr std::size_t kSmallBody = 64 * 1024;
  static constexpr std::size_t kStep = 1024 * 1024;  // a multiple of any page size

  bool map(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + page - 1) / page * page;
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    mappings_.push_back({static_cast<char*>(data), length, 0});
    return true;
  }

  void unmap() {
    for (const Mapping& m : mappings_) munmap(m.data, m.length);
    mappings_.clear();
  }

  std::size_t limit_ = 0;
  std::size_t size_ = 0;
  std::string small_;
  std::vector<Mapping> mappings_;
};

// Easy handles kept between requests: making one costs allocations of several buffers and
// a fresh set of options; a reset handle also keeps curl's DNS and TLS session caches.
class EasyHandles {
 public:
  EasyHandles() = default;
  EasyHandles(const EasyHandles&) = delete;
  EasyHandles& operator=(const EasyHandles&) = delete;
  ~EasyHandles() {
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
  }

  // A handle with no options set, or null when curl cannot make one. The reset is left to
  // the taker, off the worker thread that gives handles back.
  CURL* take() {
    CURL* easy = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        easy = idle_.back();
        idle_.pop_back();
      }
    }
    if (easy == nullptr) return curl_easy_init();
    curl_easy_reset(easy);
    return easy;
  }

  // Takes back a handle that is in no multi handle.
  void give(CURL* easy) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(easy);
        return;
      }
    }
    curl_easy_cleanup(easy);
  }

 private:
  // Enough for a burst of auctions at once; a few dozen kilobytes each.
  static constexpr std::size_t kMaxIdle = 64;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

struct CurlHttpClient::Transfer {
  EasyHandles* handles = nullptr;  // where `easy` goes back; outlives every transfer
  CURL* easy = nullptr;
  curl_slist* requestHeaders = nullptr;
  std::string url;
  std::string requestBody;
  BodyBuffer body;  // its limit, the client's cap, set in start()
  bool bodySized = false;
  bool bodyTooLarge = false;
  bool isPost = false;
  bool completesOnWorker = false;
  char errorText[CURL_ERROR_SIZE] = {};
  HttpCompletion completion;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy != nullptr) handles->give(easy);
    if (requestHeaders != nullptr) curl_slist_free_all(requestHeaders);
  }

  void addHeaders(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
      // A name or value that would split the request apart is not sent.
      if (name.empty() || name.find(':') != std::string::npos || !isSendable(name) || !isSendable(value))
        continue;
      // "Name;" is curl's way of sending a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      requestHeaders = curl_slist_append(requestHeaders, line.c_str());
    }
  }

  static size_t write(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (!t->body.fits(n)) {
      t->bodyTooLarge = true;
      return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
    }
    if (!t->bodySized) {
      // The length the answer declares, when it has one: the body then needs one mapping.
      // Only bodies of the final answer come here, never those of redirects.
      t->bodySized = true;
      curl_off_t declared = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared > 0)
        t->body.reserve(static_cast<std::size_t>(declared));
    }
    return t->body.append(data, n) ? n : 0;
  }

  HttpResult result(CURLcode code) {
    HttpResult result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) {
      HttpResponse response;
      response.statusCode = status;
      char* effective = nullptr;
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
      response.url = effective != nullptr ? effective : url;
      // The headers of the last response only, not those of the redirects before it.
      for (curl_header* h = nullptr; (h = curl_easy_nextheader(easy, CURLH_HEADER, -1, h)) != nullptr;)
        response.headers.emplace_back(h->name, h->value);
      result.response = std::move(response);
      result.body = body.take();
    }
    if (code != CURLE_OK) {
      ErrorKind kind = bodyTooLarge ? kTooLarge : kindOf(code);
      std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
      result.error = makeError(kind, url, std::move(detail));
    }
    return result;
  }
};

// Owned by the client and the worker thread together: whichever lets go last, on any
// thread, ends the callback thread (or leaves it to finish alone when that is the one).
struct CurlHttpClient::State {
  EasyHandles handles;  // declared first: destroyed after the multi handle
  CURLM* multi = nullptr;
  std::unique_ptr<ThreadPool> callbacks = std::make_unique<ThreadPool>(1);  // the serial callback queue
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  bool stopping = false;

  ~State() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void deliver(HttpCompletion completion, HttpResult result) {
    callbacks->post([completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
  }

  void finish(std::unique_ptr<Transfer> transfer, CURLcode code) {
    HttpResult result = transfer->result(code);
    // Reading a large answer would hold up every other transfer: it goes the usual way.
    constexpr std::size_t kLargeBody = 64 * 1024;
    if (transfer->completesOnWorker && (!result.body || result.body->size() <= kLargeBody))
      transfer->completion(std::move(result));
    else
      deliver(std::move(transfer->completion), std::move(result));
  }

  void cancel(std::unique_ptr<Transfer> transfer) {
    HttpResult result;
    result.error = makeError(kCancelled, transfer->url, "the client was destroyed");
    HttpCompletion completion = std::move(transfer->completion);
    transfer.reset();
    deliver(std::move(completion), std::move(result));
  }

  // The worker: the only thread that touches the multi handle (but for wake-ups) and the
  // easy handles once they are handed over.
  void run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> fresh;
      bool stop;
      {
        std::lock_guard lock(mutex);
        fresh.swap(incoming);
        stop = stopping;
      }
      if (stop) {
        for (auto& transfer : fresh) cancel(std::move(transfer));
        for (auto& [easy, transfer] : active) {
          curl_multi_remove_handle(multi, easy);
          cancel(std::move(transfer));
        }
        return;
      }
      for (auto& transfer : fresh) {
        CURL* easy = transfer->easy;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
          finish(std::move(transfer), CURLE_FAILED_INIT);
        else
          active.emplace(easy, std::move(transfer));
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        curl_multi_remove_handle(multi, easy);
        auto it = active.find(easy);
        if (it == active.end()) continue;
        auto transfer = std::move(it->second);
        active.erase(it);
        finish(std::move(transfer), code);
      }
      // Returns early on socket activity, curl's own timers or curl_multi_wakeup.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)), state_(std::make_shared<State>()) {
  initCurlOnce();
  state_->multi = curl_multi_init();
  worker_ = std::thread([state = state_] { state->run(); });
}

CurlHttpClient::~CurlHttpClient() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  curl_multi_wakeup(state_->multi);
  // From a completion on the worker, the worker cancels the rest once that completion
  // returns, and the state goes with it.
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();  // the worker never waits for the callback thread
  // When this is the last owner: runs the completions still queued (the cancelled ones
  // among them), then ends the callback thread.
  state_.reset();
}

void CurlHttpClient::get(const std::string& url, HttpHeaders headers, HttpCompletion completion) {
  get(url, std::move(headers), std::chrono::milliseconds::zero(), std::move(completion));  // the idle rule
}

void CurlHttpClient::get(const std::string& url, HttpHeaders headers, std::chrono::milliseconds timeout,
                         HttpCompletion completion) {
  auto transfer = std::make_unique<Transfer>();
  transfer->completion = std::move(completion);
  transfer->addHeaders(headers);
  start(url, std::move(transfer), timeout);
}

std::unique_ptr<CurlHttpClient::Transfer> CurlHttpClient::makePost(HttpHeaders headers, std::string body,
                                                                    HttpCompletion completion) {
  auto transfer = std::make_unique<Transfer>();
  transfer->completion = std::move(completion);
  transfer->isPost = true;
  transfer->requestBody = std::move(body);
  transfer->addHeaders(headers);
  // Without this curl may wait for a "100 Continue" that many servers never send.
  transfer->requestHeaders = curl_slist_append(transfer->requestHeaders, "Expect:");
  return transfer;
}

void CurlHttpClient::post(const std::string& url, HttpHeaders headers, std::string body,
                          std::chrono::milliseconds timeout, HttpCompletion completion) {
  start(url, makePost(std::move(headers), std::move(body), std::move(completion)), timeout);
}

void CurlHttpClient::postFromTransferThread(const std::string& url, HttpHeaders headers, std::string body,
                                            std::chrono::milliseconds timeout, HttpCompletion completion) {
  auto transfer = makePost(std::move(headers), std::move(body), std::move(completion));
  transfer->completesOnWorker = true;
  start(url, std::move(transfer), timeout);
}

void CurlHttpClient::start(const std::string& url, std::unique_ptr<Transfer> transfer,
                           std::optional<std::chrono::milliseconds> totalTimeout) {
  transfer->url = url;
  transfer->body.setLimit(options_.maxBodyBytes);
  auto refuse = [&](Error error) {
    state_->deliver(std::move(transfer->completion), HttpResult{std::nullopt, std::nullopt, std::move(error)});
  };
  // Only absolute http and https URLs go to curl; anything else is answered at once.
  const HttpUrl parsed = HttpUrl::parse(url);
  if (const auto& refusal = parsed.refusal()) return refuse(unusableUrlError(url, *refusal));
  transfer->handles = &state_->handles;
  transfer->easy = state_->handles.take();
  if (transfer->easy == nullptr) return refuse(makeError(kUnknown, url, "curl_easy_init failed"));

  CURL* easy = transfer->easy;
  // The options that keep the client safe fail the request when curl refuses them. A
  // redirect never takes an https request into the clear, nor any request out of http(s).
  const char* redirectProtocols = parsed.scheme() == "https" ? "https" : "http,https";
  bool safe = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              (options_.caBundlePath.empty() ||
               curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caBundlePath.c_str()) == CURLE_OK);
  if (!safe) return refuse(makeError(kUnknown, url, "curl refused a required option"));

  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options_.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
  if (totalTimeout && totalTimeout->count() > 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout->count()));
  } else {
    // Gives up after a stretch without data, however long the whole download takes.
    long idle = static_cast<long>(options_.idleTimeout.count());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idle);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle);
  }
  if (transfer->isPost) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
  }
  if (transfer->requestHeaders != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->requestHeaders);

  {
    std::lock_guard lock(state_->mutex);
    state_->incoming.push_back(std::move(transfer));
  }
  curl_multi_wakeup(state_->multi);
}

}  // namespace vorlane::platform
