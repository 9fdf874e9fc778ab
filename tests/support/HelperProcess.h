#pragma once

#include <sys/types.h>

#include <string>

namespace vorlane::testing {

// A test of the test binary run as a child process, to be killed at some moment of its
// work or to run to its end. It tells it is ready by writing a byte to kHelperReadyFd.
struct HelperProcess {
  static constexpr int kHelperReadyFd = 100;

  // Runs `binary` with only the test `testName` (Suite.Name) and `variable`=`value` added
  // to the environment; standard output goes nowhere. A child that cannot start fails the
  // calling test with the reason, and pid stays -1.
  static HelperProcess spawn(const std::string& binary, const std::string& testName, const std::string& variable,
                             const std::string& value);
  // In the child: says it is ready (once).
  static void signalReady();

  // Blocks until the child is ready or has ended; whether it is ready.
  bool waitUntilReady();
  // Blocks until the child is ready, kills it with SIGKILL and reaps it; whether it was
  // ready and died of the signal. Without a started child it fails the calling test and
  // signals nothing.
  bool killWhenReady();
  // Blocks until the child ends and reaps it; whether it exited with status 0.
  bool succeeds();

  pid_t pid = -1;
  int readyFd = -1;
};

}  // namespace vorlane::testing
