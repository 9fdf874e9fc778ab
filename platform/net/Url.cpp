/*
 * Parses URL text with libcurl's URL API, adds refusals of its own, and hides user information in
 * text for logs. parse() checks in a fixed order: NUL bytes, then libcurl's parse with the path
 * kept as written, then the scheme, then the raw text for "//" and a host, then the path for dot
 * segments. The first failure goes through one refusal path. The redaction functions work on plain
 * text: each finds where user information starts and the last '@', and puts "***" between them.
 */
#include "platform/net/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace vorlane::platform {

namespace {

// Frees the libcurl-allocated string when it leaves scope, so every early return in parse() and
// withPathOnly() releases it; str() gives "" when libcurl set nothing.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
  std::string str() const { return text != nullptr ? text : ""; }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// As WHATWG reads a segment: "%2e" in either case is a dot, and a backslash separates
// segments as a slash does.
bool hasDotSegment(std::string_view path) {
  std::size_t start = 0;
  // Runs while start is at most the size, so a trailing separator yields a final empty segment:
  // "/a/" gives "", "a" and "". An empty segment leaves dots empty.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    std::string dots;
    // A segment counts only when made entirely of dots and "%2e": "%2E." gives "..", ".a" clears
    // dots, and "..." is not refused by the check below.
    for (std::size_t i = 0; i < segment.size();) {
      if (segment[i] == '.') {
        dots += '.';
        ++i;
      } else if (equalsIgnoringCase(segment.substr(i, 3), "%2e")) {
        dots += '.';
        i += 3;
      } else {
        dots.clear();
        break;
      }
    }
    if (dots == "." || dots == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void HttpUrl::Release::operator()(Curl_URL* handle) const { curl_url_cleanup(handle); }

HttpUrl::HttpUrl(HttpUrl&&) noexcept = default;
HttpUrl& HttpUrl::operator=(HttpUrl&&) noexcept = default;
HttpUrl::~HttpUrl() = default;

HttpUrl HttpUrl::parse(std::string_view text) {
  HttpUrl url;
  // Each refusal clears the handle, scheme and path, so an unusable URL reports empty scheme() and
  // path().
  auto refuse = [&](std::string reason, bool unsupportedScheme = false) {
    url.handle_.reset();
    url.scheme_.clear();
    url.path_.clear();
    url.refusal_ = UrlRefusal{unsupportedScheme, std::move(reason)};
    return std::move(url);
  };
  // Checked first, since libcurl reads c_str() as a C string and would judge only the part before
  // the NUL.
  if (text.find('\0') != std::string_view::npos) return refuse("URL contains a NUL byte");
  url.handle_.reset(curl_url());
  if (!url.handle_) return refuse("out of memory");
  // As written: libcurl would otherwise resolve dot segments before anyone could see them.
  const std::string owned(text);
  const CURLUcode rc = curl_url_set(url.handle_.get(), CURLUPART_URL, owned.c_str(), CURLU_PATH_AS_IS);
  if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME) return refuse(curl_url_strerror(rc), true);
  if (rc != CURLUE_OK) return refuse(curl_url_strerror(rc));

  CurlText scheme;
  if (curl_url_get(url.handle_.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK)
    return refuse("URL has no scheme");
  const std::string lower = scheme.str();
  if (lower != "http" && lower != "https") return refuse("only http and https URLs are supported", true);
  const std::size_t afterSlashes = lower.size() + 3;
  if (!equalsIgnoringCase(text.substr(0, lower.size()), lower) || text.substr(lower.size(), 3) != "://" ||
      text.size() <= afterSlashes || text[afterSlashes] == '/' || text[afterSlashes] == '\\')
    return refuse("URL has no host after \"//\"");

  CurlText path;
  if (curl_url_get(url.handle_.get(), CURLUPART_PATH, &path.text, 0) != CURLUE_OK) return refuse("URL has no path");
  url.scheme_ = lower;
  url.path_ = path.str();
  if (hasDotSegment(url.path_)) return refuse("URL path has a dot segment");
  return url;
}

std::string HttpUrl::withPathOnly(const std::string& path) const {
  if (!handle_) return {};
  // Works on a duplicate, so this URL's handle never changes; setting a part to nullptr removes
  // it, and any failing step gives "".
  std::unique_ptr<Curl_URL, Release> copy(curl_url_dup(handle_.get()));
  if (!copy || curl_url_set(copy.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      curl_url_set(copy.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
      curl_url_set(copy.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
    return {};
  CurlText out;
  if (curl_url_get(copy.get(), CURLUPART_URL, &out.text, 0) != CURLUE_OK) return {};
  return out.str();
}

namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where user information would begin after the scheme's colon at `colon`: past the
// slashes, either way round, that parsers skip.
std::size_t userInfoStart(std::string_view text, std::size_t colon) {
  std::size_t start = colon + 1;
  while (start < text.size() && (text[start] == '/' || text[start] == '\\')) ++start;
  return start;
}

// `text` with [start, at) replaced, the name too: it may be a token, and what a parser
// takes for the name differs from one to the next.
std::string hideUserInfo(std::string_view text, std::size_t start, std::size_t at) {
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, start));
  out.append("***");
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::string redactUserInfo(std::string_view text) {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  // Tries each colon before the '@'. In "see user:pw@host" the colon follows "user" without "//",
  // so the text comes back unchanged.
  for (std::size_t colon = text.find(':'); colon < at; colon = text.find(':', colon + 1)) {
    const bool httpScheme = (colon >= 4 && equalsIgnoringCase(text.substr(colon - 4, 4), "http")) ||
                            (colon >= 5 && equalsIgnoringCase(text.substr(colon - 5, 5), "https"));
    if (httpScheme || text.substr(colon + 1, 2) == "//")
      return hideUserInfo(text, userInfoStart(text, colon), at);  // '@' is no slash: start <= at
  }
  return std::string(text);
}

std::string redactedUrl(std::string_view url) {
  const std::size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::size_t start = 0;
  std::size_t schemeEnd = 0;
  while (schemeEnd < url.size() && isSchemeChar(url[schemeEnd])) ++schemeEnd;
  // A scheme as redactUserInfo() knows one; "name:password@" without "//" is all hidden.
  const bool httpScheme = equalsIgnoringCase(url.substr(0, schemeEnd), "http") ||
                          equalsIgnoringCase(url.substr(0, schemeEnd), "https");
  // Otherwise start stays 0: "user:pw@host" becomes "***@host".
  if (schemeEnd > 0 && schemeEnd < at && url[schemeEnd] == ':' &&
      std::isalpha(static_cast<unsigned char>(url[0])) != 0 && (httpScheme || url.substr(schemeEnd + 1, 2) == "//"))
    start = userInfoStart(url, schemeEnd);
  return hideUserInfo(url, std::min(start, at), at);
}

}  // namespace vorlane::platform
