// The set-up step, run once when the event loop is ready.
#pragma once

#include "context/shell_config.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel {

// Creates the main window, builds and installs the application menu, registers the menu
// handler and creates the tray entry, in this order. The first error stops it.
Result<void> setup_shell(platform::WindowShell& shell, const ShellConfig& config);

}  // namespace tarmel
