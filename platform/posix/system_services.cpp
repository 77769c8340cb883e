// The operating system's services on Linux: getrandom(2), the password database's home
// folder, getcwd(3), posix_spawn(3) and the desktop's opener xdg-open.
#include "platform/system_services.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "support/path/posix_path.h"

extern char** environ;

namespace tarmel::platform {
namespace {

// The desktop's program that opens a URL, a file or a folder with the default handler.
constexpr const char* DESKTOP_OPENER_PROGRAM = "xdg-open";

}  // namespace

Result<void> fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(n);
  }
  return success();
}

// The user's home folder from the password database, and the usual folders below it.
std::map<std::string, std::string, std::less<>> user_base_directories(std::string_view identifier) {
  const passwd* user = getpwuid(getuid());
  if (!user || !user->pw_dir) return {};
  const std::string home = user->pw_dir;
  const std::string id(identifier);
  return {
      {"home", home},
      {"config", home + "/.config"},
      {"data", home + "/.local/share"},
      {"localData", home + "/.local/share"},
      {"cache", home + "/.cache"},
      {"appConfig", home + "/.config/" + id},
      {"appData", home + "/.local/share/" + id},
      {"appLocalData", home + "/.local/share/" + id},
      {"appCache", home + "/.cache/" + id},
  };
}

std::string current_directory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

Result<void> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"no program to run"};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (spawned != 0) return Error{"failed to run " + argv[0] + ": " + std::strerror(spawned)};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{"failed to wait for " + argv[0] + ": " + std::strerror(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return success();
  if (WIFEXITED(status))
    return Error{argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status))};
  return Error{argv[0] + " ended abnormally"};
}

// xdg-open gets the target as its one argument; a URL or an absolute path never begins with
// "-", anything that does would be taken for an option and is refused.
Result<void> open_with_default_handler(const std::string& target) {
  if (target.empty() || target[0] == '-') return Error{"not a URL or an absolute path: " + target};
  return run_program({DESKTOP_OPENER_PROGRAM, target});
}

Result<void> show_in_folder(const std::string& path) {
  return open_with_default_handler(posix_path::dirname_of(path));
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace tarmel::platform
