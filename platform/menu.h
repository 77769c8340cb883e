// The application menu as plain data: the window shell turns it into native menus.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarmel::platform {

// A clickable entry. Its id reaches the menu-event handler on every activation.
struct CommandItem {
  std::string id;
  std::string label;  // shown exactly as written: "&" is an ordinary character
  bool enabled = true;
  std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+P"
};

struct Separator {};

// The menu service's own quit entry: it ends the event loop with status 0 itself and
// never reaches the menu-event handler.
struct QuitItem {
  std::string label;
};

using MenuEntry = std::variant<CommandItem, Separator, QuitItem>;

struct Submenu {
  std::string title;
  bool enabled = true;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

}  // namespace tarmel::platform
