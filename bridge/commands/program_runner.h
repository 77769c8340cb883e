// Running a desktop helper program (xdg-open) with an argument vector.
#pragma once

#include <string>
#include <vector>

#include "support/result.h"

namespace tarmel::bridge {

// Starts argv[0] (looked up in PATH) with the given arguments through posix_spawn, never
// through a shell, and waits for it. Fails when it cannot start or exits with another status
// than 0.
Result<void> run_program(const std::vector<std::string>& argv);

}  // namespace tarmel::bridge
