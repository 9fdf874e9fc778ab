#include "vorlane/util/VorlaneLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/SystemLog.h"
#include "tests/support/TestServices.h"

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

}  // namespace
}  // namespace vorlane
