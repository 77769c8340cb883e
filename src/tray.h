// The tray entry, which brings the main window forward.
#pragma once

#include "context/shell_config.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel {

// Creates the entry with the configuration's title as tooltip and `handle_tray_event` as its
// handler.
Result<void> create_tray_entry(platform::WindowShell& shell, const ShellConfig& config);

// On the release of a left click: shows the main window, then gives it the focus (even if
// showing failed). Every other event, and a missing main window, does nothing.
void handle_tray_event(platform::WindowShell& shell, const platform::TrayEvent& event);

}  // namespace tarmel
