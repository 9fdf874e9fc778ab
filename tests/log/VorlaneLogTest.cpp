#include "vorlane/util/VorlaneLog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/SystemLog.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServices.h"
#include "platform/text/QuotedText.h"

namespace vorlane {
namespace {

using platform::LogLevel;

TEST(VorlaneLog, WritesOneVerbatimEntryPerCallWithTheLevelsPrefix) {
  struct Case {
    void (*log)(std::string_view);
    std::string message;
    LogLevel level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {VorlaneLog::i, "Ad loaded successfully", LogLevel::Info, "vorlane [INFO] Ad loaded successfully"},
      {VorlaneLog::w, "", LogLevel::Warning, "vorlane [WARNING] "},
      {VorlaneLog::e, "100%d done %s%n", LogLevel::Error, "vorlane [ERROR] 100%d done %s%n"},
      {VorlaneLog::i, "two\nlines", LogLevel::Info, "vorlane [INFO] two\nlines"},
      {VorlaneLog::i, std::string("nul\0inside", 10), LogLevel::Info, std::string("vorlane [INFO] nul\0inside", 25)},
      // Every line, the app's own too, has the user information of its URLs hidden.
      {VorlaneLog::w, "see https://user:pa ss\n@cdn/x", LogLevel::Warning, "vorlane [WARNING] see https://***@cdn/x"},
      {VorlaneLog::i, "mail a@b: https://cdn/x?q=1", LogLevel::Info, "vorlane [INFO] mail a@b: https://cdn/x?q=1"},
  };
  for (const auto& c : cases) {
    testing::TestServices services;
    c.log(c.message);
    const auto entries = services.log->entries();
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].level, c.level);
    EXPECT_EQ(entries[0].line, c.line);
  }
}

TEST(EscapedControls, WritesControlsAsQuotedTextDoesAndLeavesAllElseAsItIs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nvorlane [ERROR] forged", "a\\r\\nvorlane [ERROR] forged"},
      {std::string("\t\x1b[0m\x7f\0", 7), "\\t\\u{1B}[0m\\u{7F}\\0"},
      {"next\xc2\x85line", "next\\u{85}line"},  // U+0085, a line break to some readers
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"publisher-code 'quoted' \"too\" back\\slash \xc3\xa9", "publisher-code 'quoted' \"too\" back\\slash \xc3\xa9"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(platform::escapedControls(text), escaped) << text;
}

TEST(VorlaneLog, ForeignCodeEntryPointsWriteTheSameLines) {
  testing::TestServices services;
  vorlane_log_i("from C %s");
  vorlane_log_w("careful");
  vorlane_log_e(nullptr);
  EXPECT_EQ(services.log->lines(),
            (std::vector<std::string>{"vorlane [INFO] from C %s", "vorlane [WARNING] careful", "vorlane [ERROR] "}));
}

// The demo's log: every entry also goes to standard error, one line each.
TEST(StderrMirrorLog, PassesEachEntryOnAndMirrorsIt) {
  auto next = std::make_shared<testing::CapturingLog>();
  platform::StderrMirrorLog log(next);
  ::testing::internal::CaptureStderr();
  log.write(LogLevel::Warning, "vorlane [WARNING] %s stays");
  const std::string mirrored = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(mirrored, "vorlane [WARNING] %s stays\n");
  EXPECT_EQ(next->lines(), std::vector<std::string>{"vorlane [WARNING] %s stays"});
}

// A Unix socket bound at a path, listening when it is a stream socket; closed (leaving
// the file behind, as a dead daemon does) on request.
class SocketAt {
 public:
  SocketAt(const std::string& path, int type) : fd_(::socket(AF_UNIX, type, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
             (type != SOCK_STREAM || ::listen(fd_, 4) == 0);
  }
  ~SocketAt() { close(); }
  bool bound() const { return bound_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool bound_ = false;
};

// Where nothing listens (containers), entries reach the fallback instead of vanishing.
TEST(SyslogLog, FallsBackOnlyWhereNoSystemLogListens) {
  enum class Socket { none, datagram, stream, deadDatagram };
  struct Case {
    const char* name;
    Socket socket;
    bool fallsBack;
  };
  const std::vector<Case> cases = {
      {"no socket file", Socket::none, true},
      {"datagram socket", Socket::datagram, false},
      {"stream socket", Socket::stream, false},
      {"socket file nobody listens on", Socket::deadDatagram, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    const std::string path = folder.path("log");
    std::optional<SocketAt> socket;
    if (c.socket != Socket::none) {
      socket.emplace(path, c.socket == Socket::stream ? SOCK_STREAM : SOCK_DGRAM);
      ASSERT_TRUE(socket->bound());
      if (c.socket == Socket::deadDatagram) socket->close();
    }
    auto fallback = std::make_shared<testing::CapturingLog>();
    platform::SyslogLog log(fallback, path);
    log.write(LogLevel::Error, "vorlane [ERROR] Failed to fetch config: %s");
    log.write(LogLevel::Info, "vorlane [INFO] second");
    if (c.fallsBack) {
      EXPECT_EQ(fallback->lines(), (std::vector<std::string>{"vorlane [ERROR] Failed to fetch config: %s",
                                                             "vorlane [INFO] second"}));
      EXPECT_EQ(fallback->entries()[0].level, LogLevel::Error);
    } else {
      EXPECT_TRUE(fallback->lines().empty());
    }
  }
}

TEST(SyslogLog, StandardErrorAsFallbackGetsTheLineAsItIs) {
  testing::TemporaryFolder folder;
  platform::SyslogLog log(std::make_shared<platform::StandardErrorLog>(), folder.path("no-log-here"));
  ::testing::internal::CaptureStderr();
  log.write(LogLevel::Warning, "vorlane [WARNING] %n seen");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorlane [WARNING] %n seen\n");
}

}  // namespace
}  // namespace vorlane
