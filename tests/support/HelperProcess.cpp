#include "tests/support/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace vorlane::testing {

HelperProcess HelperProcess::spawn(const std::string& binary, const std::string& testName,
                                   const std::string& variable, const std::string& value) {
  HelperProcess spawned;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "could not start " << testName << ": no pipe: " << std::strerror(errno);
    return spawned;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kHelperReadyFd);  // the copy is inherited
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  variables.push_back(variable + "=" + value);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = binary;
  std::string filter = "--gtest_filter=" + testName;
  char* argv[] = {program.data(), filter.data(), nullptr};

  pid_t child = -1;
  const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    ADD_FAILURE() << "could not start " << binary << " for " << testName << ": " << std::strerror(error);
    return spawned;
  }
  spawned.pid = child;
  spawned.readyFd = fds[0];
  return spawned;
}

void HelperProcess::signalReady() {
  char ready = 'r';
  (void)write(kHelperReadyFd, &ready, 1);
  close(kHelperReadyFd);
}

bool HelperProcess::waitUntilReady() {
  if (readyFd < 0) return false;
  char ready = 0;
  // Blocks until the child has said so, or ends (which fails).
  const bool wasReady = read(readyFd, &ready, 1) == 1;
  close(readyFd);
  readyFd = -1;
  return wasReady;
}

bool HelperProcess::killWhenReady() {
  // To kill() a pid of -1 is every process we may signal and 0 our whole group; to
  // waitpid() either is any child. Never hand them one.
  if (pid <= 0) {
    ADD_FAILURE() << "no helper process to kill: it did not start";
    return false;
  }
  const bool wasReady = waitUntilReady();
  // The child is ours until reaped, so its pid cannot have gone to another process.
  kill(pid, SIGKILL);
  int status = 0;
  const bool died = waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  pid = -1;
  return wasReady && died;
}

bool HelperProcess::succeeds() {
  int status = 0;
  const bool reaped = pid > 0 && waitpid(pid, &status, 0) == pid;
  pid = -1;
  if (readyFd >= 0) close(readyFd);  // only now: a child writing to a closed pipe would die of it
  readyFd = -1;
  return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vorlane::testing
