// Where a new window goes on its monitor: centred on the monitor's work area (the screen less
// panels and task bars) and kept on it. Every back end places its windows with this, in the
// physical pixels of the monitor the window opens on.
#pragma once

#include "platform/window_shell.h"

namespace tarmel::platform {

// A rectangle of the screen in physical pixels.
struct ScreenArea {
  PhysicalPosition position;
  PhysicalSize size;
};

struct WindowPlacement {
  PhysicalPosition outer_position;  // the top-left corner of the frame (title bar included)
  PhysicalSize inner_size;          // the area inside the frame
};

// A logical size in physical pixels at `scale`, rounded to the nearest pixel.
PhysicalSize to_physical(LogicalSize size, double scale);

// A window whose inner area asks for `inner` logical pixels at `scale`, inside a frame that
// adds `frame` physical pixels (borders, title bar), centred on `work_area`. Where the work
// area is too small, the inner area shrinks to fit it, but never below `min_inner`; a window
// that does not fit even so keeps its top-left corner, and with it the title bar, on the work
// area.
WindowPlacement centred_on_work_area(LogicalSize inner, LogicalSize min_inner, double scale,
                                     PhysicalSize frame, const ScreenArea& work_area);

}  // namespace tarmel::platform
