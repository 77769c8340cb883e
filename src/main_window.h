// The main window: the one window opened at start-up, on the ERP login page.
#pragma once

#include <string_view>

#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view LOGIN_PATH = "/erp/login";

// Sent instead of the engine's own user agent; the ERP server recognises the shell by it.
inline constexpr std::string_view DESKTOP_USER_AGENT =
    "Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) TarmelDesktop/1.0";

// Sizes of the web view area in logical pixels.
inline constexpr platform::LogicalSize WINDOW_INNER_SIZE{1440, 900};
inline constexpr platform::LogicalSize WINDOW_MIN_INNER_SIZE{1024, 700};

// Creates the window labelled "main", visible and focused, loading the ERP login page.
Result<void> create_main_window(platform::WindowShell& shell);

}  // namespace tarmel
