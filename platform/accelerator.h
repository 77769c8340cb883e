// Accelerator texts of the menu service, such as "CmdOrCtrl+P", read into plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarmel::platform {

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // The key as the toolkit names it: "p" for a letter (lower case), "5", "F5", "Delete", ...
  std::string key;
};

// Reads "Modifier+...+Key". Modifiers (any case): "CmdOrCtrl", "CommandOrControl", "Ctrl",
// "Control", "Cmd", "Command", "Super", "Alt", "Option", "Shift". On this platform "Cmd"
// and "CmdOrCtrl" mean the Control key. Nothing when the text cannot be read: the item is
// then created without an accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace tarmel::platform
