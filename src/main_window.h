// The main window: the one window opened at start-up, on the ERP login page.
#pragma once

#include <string>
#include <string_view>

#include "context/shell_config.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view LOGIN_PATH = "/erp/login";

// A window of the shell as the main window looks: the configuration's desktop user agent and
// window sizes, decorations on, centred. The impersonation window differs only in what it is
// given here and in browsing privately.
platform::WindowDescription shell_window(const ShellConfig& config, std::string label,
                                         std::string url, std::string title);

// Creates the window labelled "main" with the configuration's title, visible and focused,
// loading the ERP login page.
Result<void> create_main_window(platform::WindowShell& shell, const ShellConfig& config);

// Shows the main window, then gives it the focus (even if showing failed); nothing when there
// is no main window.
void bring_main_window_forward(platform::WindowShell& shell);

}  // namespace tarmel
