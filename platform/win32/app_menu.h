// The application menu on Win32: one native menu bar per window, built from the same menu
// data, with command ids that lead back to the items' text ids, and one accelerator table.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accelerator.h"
#include "platform/menu.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

// The command id of the quit item; command items count up from FIRST_ITEM_COMMAND_ID.
inline constexpr UINT QUIT_COMMAND_ID = 0x0100;
inline constexpr UINT FIRST_ITEM_COMMAND_ID = 0x1000;

// A label as Win32 menus show it: every "&" doubled (no access key), and the accelerator's
// text after a tab, e.g. "Drucken…\tCtrl+P".
std::wstring menu_item_text(std::string_view label, const std::optional<Accelerator>& accelerator);

// The virtual-key entry of an accelerator; nothing for a key that has no virtual key here.
std::optional<ACCEL> accel_entry(const Accelerator& accelerator, WORD command_id);

class AppMenu {
 public:
  explicit AppMenu(MenuBar menu);
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

  // A new native menu bar; the window it is given to destroys it with itself.
  Result<HMENU> create_menu_bar() const;

  // The table of every item with an accelerator, shared by all windows; may be null.
  HACCEL accelerators() const { return accelerators_; }

  // The text id of a command item, or nothing for another command id.
  std::optional<std::string_view> item_id(UINT command_id) const;

 private:
  MenuBar menu_;
  std::vector<std::string> item_ids_;  // index = command id - FIRST_ITEM_COMMAND_ID
  HACCEL accelerators_ = nullptr;
};

}  // namespace tarmel::platform::win32
