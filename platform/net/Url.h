#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;

namespace vorlane::platform {

// Why a URL text cannot be used for a request.
struct UrlRefusal {
  bool unsupportedScheme = false;  // a URL, but not an http or https one
  std::string reason;
};

// An absolute http or https URL with a host, read by libcurl's URL API: the parser the
// HTTP client hands its URLs to, so every check in the system reads a URL as the
// request will. Stricter than libcurl in two ways that keep a request where its text
// points: "//" and a host must follow the scheme ("http:/x" and "http:///x" are
// refused, not guessed), and no path segment may be a dot segment, written plainly or
// as "%2E" (servers resolve those, so the request would leave the path it names).
class HttpUrl {
 public:
  static HttpUrl parse(std::string_view text);

  HttpUrl(HttpUrl&&) noexcept;
  HttpUrl& operator=(HttpUrl&&) noexcept;
  ~HttpUrl();

  bool usable() const { return !refusal_.has_value(); }
  const std::optional<UrlRefusal>& refusal() const { return refusal_; }

  // "http" or "https"; empty for an unusable URL.
  const std::string& scheme() const { return scheme_; }
  // The path as written; "/" for a URL without one. Empty for an unusable URL.
  const std::string& path() const { return path_; }
  // The same URL with `path` and without query or fragment; the scheme in lower case,
  // everything else as written. Empty for an unusable URL or a path libcurl refuses.
  std::string withPathOnly(const std::string& path) const;

 private:
  struct Release {
    void operator()(Curl_URL* handle) const;
  };
  HttpUrl() = default;

  std::unique_ptr<Curl_URL, Release> handle_;
  std::optional<UrlRefusal> refusal_;
  std::string scheme_;
  std::string path_;
};

// `text` with the user information of the URLs in it hidden, name and password alike, as
// "***@" (a name may be a token). For
// log lines; works on any text, URLs that do not parse included. A URL starts after
// "http:", "https:" or any "scheme://", with or without slashes; what is hidden runs from
// the first such start to the last '@' of the whole text, since a password may hold any
// character, another URL included. Text without both is returned as it is.
std::string redactUserInfo(std::string_view text);

// `url`, taken whole as one URL whatever it holds, with its user information hidden as
// redactUserInfo() hides it; a URL without a scheme is read from its start. For the
// failing URL an error carries.
std::string redactedUrl(std::string_view url);

}  // namespace vorlane::platform
