/*
 * Runs a program directly from its argument list, without a shell, and blocks the calling thread
 * until it ends; only exit status 0 counts as success.
 */
#include "bridge/commands/program_runner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarmel::bridge {

Result<void> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"no program to run"};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The array must end with a null pointer; its other entries borrow argv's strings.
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not read here.
  if (spawned != 0) return Error{"failed to run " + argv[0] + ": " + std::strerror(spawned)};
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{"failed to wait for " + argv[0] + ": " + std::strerror(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return success();
  if (WIFEXITED(status))
    return Error{argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status))};
  return Error{argv[0] + " ended abnormally"};
}

}  // namespace tarmel::bridge
