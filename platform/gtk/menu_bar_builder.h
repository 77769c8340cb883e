// Turns the application menu (plain data) into a GtkMenuBar for one window. Every window
// gets a bar of its own, since a GTK widget has one parent; all of them report to the same
// callbacks.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/menu.h"

namespace tarmel::platform::gtk {

struct MenuCallbacks {
  std::function<void(const std::string& item_id)> command;  // a command item was activated
  std::function<void()> quit;                               // the quit item was activated
};

// Builds the bar. Labels are set without mnemonic parsing, so "&" and "_" show as written.
// Accelerators go into `accel_group`, which the caller adds to the window; an accelerator
// text that cannot be read leaves the item without one. `callbacks` must outlive the bar.
GtkWidget* build_menu_bar(const MenuBar& menu, GtkAccelGroup* accel_group,
                          const MenuCallbacks* callbacks);

}  // namespace tarmel::platform::gtk
