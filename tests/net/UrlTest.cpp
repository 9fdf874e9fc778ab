#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::platform {
namespace {

TEST(HttpUrl, ReadsWhatLibcurlReadsAndRefusesWhatWouldLeaveTheNamedPath) {
  enum Verdict { usable, badScheme, bad };
  struct Case {
    std::string text;
    Verdict verdict;
    std::string path;  // of a usable URL
  };
  const std::vector<Case> cases = {
      {"https://pbs.example.com/openrtb2/auction?x=1#f", usable, "/openrtb2/auction"},
      {"HTTP://user:pw@[::1]:8080", usable, "/"},
      {"http://host:/x", usable, "/x"},  // an empty port is the default one
      {"http://host/a..b/.x/x./...", usable, "/a..b/.x/x./..."},
      {"http://host/%252E%252E/x", usable, "/%252E%252E/x"},  // a segment named "%2E%2E"
      {"http://host\\evil/x", bad, ""},
      {"http://host/a/../x", bad, ""},
      {"http://host/./x", bad, ""},
      {"http://host/a/..", bad, ""},
      {"http://host/%2E%2e/x", bad, ""},
      {"http://host/.%2E/x", bad, ""},
      {"http://host/%2e", bad, ""},
      {"http://host/a\\..\\x", bad, ""},  // backslashes separate segments for WHATWG readers
      {"http:///x", bad, ""},
      {"http:/host/x", bad, ""},
      {"http://", bad, ""},
      {"http://host:99999/x", bad, ""},
      {"http://ho st/x", bad, ""},
      {"http://host/a b", bad, ""},
      {std::string("http://host/x\0y", 15), bad, ""},
      {"", badScheme, ""},
      {"host/x", badScheme, ""},
      {"ftp://host/x", badScheme, ""},
      {"mailto:someone@example.com", badScheme, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const HttpUrl url = HttpUrl::parse(c.text);
    EXPECT_EQ(url.usable(), c.verdict == usable);
    EXPECT_EQ(url.path(), c.path);
    if (c.verdict != usable) {
      ASSERT_TRUE(url.refusal().has_value());
      EXPECT_EQ(url.refusal()->unsupportedScheme, c.verdict == badScheme);
      EXPECT_FALSE(url.refusal()->reason.empty());
      EXPECT_EQ(url.withPathOnly("/status"), "");
    }
  }
}

TEST(HttpUrl, WithPathOnlyKeepsSchemeUserHostAndPortAndDropsQueryAndFragment) {
  EXPECT_EQ(HttpUrl::parse("HTTPS://user@[::1]:443/a/b?q=1#f").withPathOnly("/status"), "https://user@[::1]:443/status");
  EXPECT_EQ(HttpUrl::parse("http://127.0.0.1:/pbs").withPathOnly("/pbs/status"), "http://127.0.0.1/pbs/status");
}

TEST(RedactUserInfo, HidesUserInformationWhateverItHoldsAndLeavesOtherTextAsItIs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://user:secret@host/x", "https://***@host/x"},
      {"https://token@host", "https://***@host"},
      {"https://:secret@host?q", "https://***@host?q"},
      {"http://u:p@ss:w@rd@host:8080/p", "http://***@host:8080/p"},  // the last '@' ends it
      {"Error Domain=NSURLErrorDomain Code=-1004 \"x\" UserInfo={NSErrorFailingURLStringKey=http://a:b@h/c, "
       "NSDebugDescription=Failed to connect to h port 80}",
       "Error Domain=NSURLErrorDomain Code=-1004 \"x\" UserInfo={NSErrorFailingURLStringKey=http://***@h/c, "
       "NSDebugDescription=Failed to connect to h port 80}"},
      {"Invalid Prebid Server URL: https://u:p@pbs:port/x", "Invalid Prebid Server URL: https://***@pbs:port/x"},
      // Characters that end an authority or a URL, as a refused URL or a raw text may hold.
      {"https://user:p#ss@cdn/x", "https://***@cdn/x"},
      {"https://user:pa/ss@cdn/x", "https://***@cdn/x"},
      {"https://user:p?s@cdn/x", "https://***@cdn/x"},
      {"x=https://user:pa'ss@cdn/x}", "x=https://***@cdn/x}"},
      {"x=https://user:pa\"ss@cdn/x}", "x=https://***@cdn/x}"},
      {"<https://user:pa<ss>@cdn/x>", "<https://***@cdn/x>"},
      {"https://user:pa ss@cdn/x", "https://***@cdn/x"},
      {"https://user:pa\tss@cdn/x", "https://***@cdn/x"},
      {"https://user:pa\nss@cdn/x", "https://***@cdn/x"},
      {"https://user:pa\\nss@cdn/x", "https://***@cdn/x"},  // as an escaped line holds it
      // A password that holds a URL: from the first URL to the last '@', so two URLs in
      // one text share one hidden stretch.
      {"https://user:pa http://ss@cdn/x", "https://***@cdn/x"},
      {"first http://a:1@h and https://b:2@k\\x", "first http://***@k\\x"},
      // Without "//", with one, with backslashes, in any letter case.
      {"https:/user:pass@cdn/x", "https:/***@cdn/x"},
      {"http:user:pass@cdn/x", "http:***@cdn/x"},
      {"http:\\\\user:pass@cdn/x", "http:\\\\***@cdn/x"},
      {"HTTPS://user:pass@cdn/x", "HTTPS://***@cdn/x"},
      {"ftp://user:pass@cdn/x", "ftp://***@cdn/x"},
      // A token a parser reads as a host and a path is hidden all the same.
      {"http://to/ken@cdn/x", "http://***@cdn/x"},
      {"http:to/ken@cdn/x", "http:***@cdn/x"},
      {"http://to/ken:x@cdn/x", "http://***@cdn/x"},
      {"http://host/x and http://u:p@cdn/x", "http://***@cdn/x"},
      // A token as the name, with an empty password or a fixed one, is hidden as well.
      {"https://sk_live_123:@api.example/x", "https://***@api.example/x"},
      {"https://ghp_T0KEN:x-oauth-basic@github.example", "https://***@github.example"},
      // An '@' after the host hides more than needed, never less.
      {"https://host/publishers/a@b/configs", "https://***@b/configs"},
      // No URL before an '@', or no '@' at all: as it is.
      {"no URL here: user:secret@host", "no URL here: user:secret@host"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"mail a@b about https://host/x", "mail a@b about https://host/x"},
      {"Failed to fetch config: Error Domain=NSURLErrorDomain Code=-1004 \"Could not connect to the server.\" "
       "UserInfo={NSErrorFailingURLStringKey=https://config.vorlane.com/publishers/p/configs/production/"
       "app-config.json, NSDebugDescription=Failed to connect to config.vorlane.com port 443: Connection refused}",
       "Failed to fetch config: Error Domain=NSURLErrorDomain Code=-1004 \"Could not connect to the server.\" "
       "UserInfo={NSErrorFailingURLStringKey=https://config.vorlane.com/publishers/p/configs/production/"
       "app-config.json, NSDebugDescription=Failed to connect to config.vorlane.com port 443: Connection refused}"},
      {"", ""},
      {"://@", "://***@"},
  };
  for (const auto& [text, redacted] : cases) EXPECT_EQ(redactUserInfo(text), redacted) << text;
}

// A failing URL is one URL whatever it holds, so its user information is hidden whatever
// its scheme, or without one.
TEST(RedactedUrl, HidesTheUserInformationOfTheWholeTextReadAsOneUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://user:pa ss@cdn/x", "https://***@cdn/x"},
      {"http://to/ken@cdn/x", "http://***@cdn/x"},
      {"ftp:user:pass@cdn/x", "***@cdn/x"},
      {"ftp://user:pass@cdn/x", "ftp://***@cdn/x"},
      {"http:user:pass@cdn/x", "http:***@cdn/x"},
      {"user:pass@cdn/x", "***@cdn/x"},
      {"to ken@cdn/x", "***@cdn/x"},
      {"https://cdn/x", "https://cdn/x"},
      {"", ""},
  };
  for (const auto& [url, redacted] : cases) EXPECT_EQ(redactedUrl(url), redacted) << url;
}

}  // namespace
}  // namespace vorlane::platform
