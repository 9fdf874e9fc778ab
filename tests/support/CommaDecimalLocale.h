#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <clocale>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/TemporaryFolder.h"

extern char** environ;

namespace vorlane::testing {

// The process's C locale switched, for the object's life, to one whose decimal point is a
// comma, as an app's toolkit sets it from a user's settings. It is made by localedef from
// tests/support/comma-decimal.localedef in a temporary folder and found through LOCPATH,
// so nothing on the machine changes; localedef needs the base locale's sources and the
// charmaps (Debian's locales package, which scripts/install-deps brings). The including
// test program defines VORLANE_SOURCE_DIR.
class CommaDecimalLocale {
 public:
  static constexpr const char* kName = "xx_XX.UTF-8";

  CommaDecimalLocale() {
    if (folder_.path().empty()) {
      failure_ = "no temporary folder";
      return;
    }
    const std::string source = VORLANE_SOURCE_DIR "/tests/support/comma-decimal.localedef";
    const std::string target = folder_.path(kName);
    const std::string output = folder_.path("localedef.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {"localedef", "-i", source.c_str(), "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ostringstream said;
      said << std::ifstream(output).rdbuf();
      failure_ = "localedef could not make the locale (" +
                 (spawned != 0 ? "not found" : "status " + std::to_string(status)) + "): " + said.str();
      return;
    }
    if (const char* locpath = std::getenv("LOCPATH")) previousLocpath_ = locpath;
    previousLocale_ = std::setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", folder_.path().c_str(), 1);
    if (std::setlocale(LC_ALL, kName) == nullptr) failure_ = "setlocale refused the locale localedef made";
  }

  ~CommaDecimalLocale() {
    if (previousLocale_.empty()) return;
    std::setlocale(LC_ALL, previousLocale_.c_str());
    if (previousLocpath_) {
      setenv("LOCPATH", previousLocpath_->c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
  }

  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // Empty when the locale is in effect; else what went wrong.
  const std::string& failure() const { return failure_; }

 private:
  TemporaryFolder folder_;
  std::string failure_;
  std::string previousLocale_;
  std::optional<std::string> previousLocpath_;
};

}  // namespace vorlane::testing
