// What the operating system gives the shell's core: random bytes, the user's base folders, the
// current folder, starting programs and the desktop's opener. Declared here without any system
// header; the build links the implementation of its platform (platform/posix/ or platform/win32/).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace tarmel::platform {

// Fills `bytes` from the system's cryptographic random source.
Result<void> fill_random_bytes(std::span<std::uint8_t> bytes);

// The user's base folders under the names a page asks for: "home", "config", "data",
// "localData", "cache", and "appConfig", "appData", "appLocalData", "appCache" (the same
// folders joined with `identifier`). Empty when the user's folders cannot be determined.
std::map<std::string, std::string, std::less<>> user_base_directories(std::string_view identifier);

// The process's current folder.
std::string current_directory();

// Starts argv[0] (looked up in the program search path) with the given arguments, never
// through a shell, and waits for it. Fails when it cannot start or exits with another status
// than 0.
Result<void> run_program(const std::vector<std::string>& argv);

// Hands `target`, a URL or an absolute path of a file or folder, to the desktop's default
// handler (the browser, the mail program, the program registered for the file's type, the file
// manager), never through a shell or a command line. Waits until the desktop has taken it over;
// fails with the reason when it has no handler or the handler could not be started. Linux:
// xdg-open; Windows: ShellExecuteW with the verb "open".
Result<void> open_with_default_handler(const std::string& target);

// Shows the file or folder at the absolute `path` in the file manager: selected in its folder
// where the desktop can do that (Windows: SHOpenFolderAndSelectItems), else its folder opened
// with the default handler (Linux: xdg-open has no way to select).
Result<void> show_in_folder(const std::string& path);

// Whether a file or folder exists at `path`.
bool path_exists(const std::string& path);

}  // namespace tarmel::platform
