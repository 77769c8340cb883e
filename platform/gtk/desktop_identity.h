// The program's identity on the desktop. The window class and the application id are the
// identifier, as is the name of the installed launcher (<identifier>.desktop) whose
// StartupWMClass it matches, so the task bar groups the windows under the launcher; the
// installed icon theme holds the program's icon under the same name.
#pragma once

#include <optional>
#include <string>

#include "platform/icon.h"

namespace tarmel::platform::gtk {

// Names the program after `identifier`. Call before GTK is initialised: GDK reads the name
// for the window class (WM_CLASS) and, on Wayland, the application id.
void name_program(const std::string& identifier);

// Call once GTK is initialised. Sets the window class to `identifier` and gives windows
// without an icon of their own (the toolkit's dialogs) the installed icon, or `fallback`
// when the program is not installed.
void adopt_desktop_identity(const std::string& identifier, const std::optional<Icon>& fallback);

// `identifier` when the icon theme holds an icon of that name, that is when the program's
// icons are installed; otherwise empty.
std::string installed_icon_name(const std::string& identifier);

}  // namespace tarmel::platform::gtk
