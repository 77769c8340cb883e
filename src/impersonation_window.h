// The shell's own page command "open_impersonation_window": opens a private window beside the
// main window, at an address, label and title that the page chooses, so that a second login
// can run there without touching the main window's.
#pragma once

#include <string_view>

#include "bridge/command_group.h"
#include "context/shell_config.h"
#include "platform/window_shell.h"

namespace tarmel {

inline constexpr std::string_view IMPERSONATION_COMMAND = "open_impersonation_window";

// Reads "url", "label" and "title" (in this order), closes a window that holds the label,
// and creates the new private window once the old one is gone. Answers null once the window
// shell has accepted the creation, or the first error's text. Calls for one label are carried
// out one after another, in the order they came. The window takes its user agent and sizes
// from `config`.
bridge::CommandHandler open_impersonation_window(platform::WindowShell& shell, ShellConfig config);

}  // namespace tarmel
