// What the operating system gives the shell's core: random bytes, the user's base folders, the
// current folder and starting programs. Declared here without any system header; the build
// links the implementation of its platform (platform/posix/ or platform/win32/).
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

// The program that opens a URL, a file or a folder with the desktop's default handler.
inline constexpr const char* DESKTOP_OPENER_PROGRAM = "xdg-open";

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

}  // namespace tarmel::platform
