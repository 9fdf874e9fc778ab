#include "tests/support/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace vorlane::testing {

HelperProcess HelperProcess::spawn(const std::string& binary, const std::string& testName,
                                   const std::string& variable, const std::string& value) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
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

  HelperProcess spawned;
  if (posix_spawn(&spawned.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) spawned.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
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
  const bool wasReady = waitUntilReady();
  kill(pid, SIGKILL);
  int status = 0;
  const bool reaped = waitpid(pid, &status, 0) == pid;
  pid = -1;
  return wasReady && reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
