// The shell's name as the user sees it, and the text of its start-up failure.
#pragma once

#include <string_view>

namespace tarmel {

// Title of the main window and tooltip of the tray entry.
inline constexpr std::string_view APP_TITLE = "Tarmel ERP";

// Written to standard error, followed by ": " and the error, when the application object
// cannot be built.
inline constexpr std::string_view STARTUP_ERROR_MESSAGE = "Fehler beim Starten von Tarmel ERP";

}  // namespace tarmel
