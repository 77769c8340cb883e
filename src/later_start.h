// A later start of the program, which handed over to this running one and ended.
#pragma once

#include "context/shell_config.h"
#include "platform/window_shell.h"

namespace tarmel {

// The main window comes forward (shown, then focused). When it was closed while another window
// kept the program running, it opens again on the login page, as at start-up. While nothing is
// open yet (the program is still starting) nothing is done: the start-up opens the main window.
void handle_later_start(platform::WindowShell& shell, const ShellConfig& config);

}  // namespace tarmel
