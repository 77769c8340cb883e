// The keys that every window of the shell answers as a browser does (find in the page, reload,
// back and forward), one table for every back end. A back end names the pressed key as an
// Accelerator (the toolkit's key name, letters in lower case, the keypad's Enter as "Return")
// and says where it was pressed; what the key then does to the page is its web view
// controller's decision (WebViewController::page_key).
#pragma once

#include <optional>

#include "platform/accelerator.h"

namespace tarmel::platform {

enum class PageKeyAction {
  OpenFind,      // open the find bar (or give its field the focus, its text selected)
  FindNext,      // the next match, after the last one the first
  FindPrevious,  // the previous match, before the first one the last
  CloseFind,     // close the find bar: the page has the focus again
  Reload,
  ReloadBypassingCache,  // the page and everything it loads come from the server again
  Back,
  Forward,
};

// Where the key was pressed.
struct PageKeyPlace {
  bool find_bar_open = false;  // the window's find bar is shown
  bool in_find_field = false;  // its field has the focus
};

// What `key` does in a window, pressed at `place`; nothing when the key is not one of the table
// (it goes on to whatever has the focus). The modifiers must be exactly those of the table's
// key: Ctrl+Alt+F is not Ctrl+F.
std::optional<PageKeyAction> page_key_action(const Accelerator& key, PageKeyPlace place);

}  // namespace tarmel::platform
