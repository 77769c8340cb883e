// Where a new window goes on its monitor: centred on the monitor's work area (the screen less
// panels and task bars) and kept on it, frame and title bar included. Every back end places its
// windows with this, in the physical pixels of the monitor the window opens on; pop-ups
// (popup_window.h) keep to the same rule in logical pixels.
#pragma once

#include <optional>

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

// One axis of a window: where its frame starts and how long the area inside the frame is, in
// the caller's pixels.
struct WindowSpan {
  int start = 0;
  int inner = 0;
};

// One axis of a window on the work area [area_start, area_start + area_length), all in the same
// pixels. The inner length is `inner`, shrunk to what the work area holds beside the `frame`
// (borders, title bar) but never below `min_inner`. The frame starts at `start`, or centred on the
// work area when there is none, and moves back so that the whole window lies on the work area; a
// window that is larger even so starts at the work area's start, so its title bar stays on it.
WindowSpan fit_on_work_area(std::optional<int> start, int inner, int min_inner, int frame,
                            int area_start, int area_length);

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
