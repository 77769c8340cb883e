// The application-wide handler of menu activations.
#pragma once

#include <string_view>

#include "platform/window_shell.h"

namespace tarmel {

// Applies the item's action from MENU_ITEMS to the main window, whichever window's menu
// was used. Does nothing for an id without a row or when no main window exists; errors of
// the window shell are dropped.
void handle_menu_event(platform::WindowShell& shell, std::string_view item_id);

}  // namespace tarmel
