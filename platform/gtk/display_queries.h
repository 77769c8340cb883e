// Monitors and the pointer, read from the default display in physical pixels.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor_of_display();
std::optional<Monitor> monitor_at_window(GdkWindow* window);
std::optional<PhysicalPosition> pointer_position();

}  // namespace tarmel::platform::gtk
