// Toolkit-free rules for the pop-up windows that pages open (window.open, a form or link with a
// new target): the label each one gets and where on the screen it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace tarmel::platform {

// A rectangle on the screen, in logical pixels.
struct ScreenRectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Hands out the labels of pop-up windows: "popup-1", "popup-2", ... over the whole run, never
// one that another window holds (a page may have chosen such a label for a window of its own)
// and never the main window's.
class PopupLabels {
 public:
  std::string next(const std::function<bool(std::string_view)>& in_use);

 private:
  std::uint64_t last_ = 0;
};

// Where a pop-up goes, in logical pixels: the position of its frame's top-left corner and the
// size of the area inside the frame. `requested` is what the page asked for; a width or height
// of 0 was not asked for and takes `fallback`'s, and a position of (0, 0) was not asked for and
// centres the pop-up. `frame` is what the window manager's frame (borders, title bar) adds. The
// whole window, frame included, lies inside `work_area` (the monitor's area less panels): too
// large a size shrinks to it, and a position that would leave it is moved back in
// (window_placement.h).
ScreenRectangle place_popup(const ScreenRectangle& requested, LogicalSize fallback,
                            LogicalSize frame, const ScreenRectangle& work_area);

// How far a pop-up of another origin than the ERP's keeps its frame's top-left corner from its
// opener window's, on each axis, in logical pixels: the opener's title bar and edge stay in sight.
inline constexpr int POPUP_OFFSET_FROM_OPENER = 48;

// A pop-up of another origin than the ERP's never lies at its opener window's place, where it
// could pass for that window (a fake login over the ERP): `placed` (place_popup's answer) whose
// corner is nearer than POPUP_OFFSET_FROM_OPENER to the corner of `opener` (frame top-left,
// inner size) on both axes moves to that distance, right and down where the work area has room,
// else left and up, and shrinks to stay on `work_area`. Any other place is kept.
ScreenRectangle keep_off_opener(const ScreenRectangle& placed, const ScreenRectangle& opener,
                                LogicalSize frame, const ScreenRectangle& work_area);

// The title of a pop-up that shows a document of `document_origin` at `document_url`: the
// document's own title, or its web address while it has none. A technical address never names
// a window: an untitled blank window is named by the host of the origin that opened it, an
// untitled blob: or data: document (a PDF made by a script, say) "Dokument". A document of
// another origin than the ERP's never shows a title of its own choosing alone, which could be
// the ERP window's: its host comes first ("fremd.example – Tarmel ERP").
std::string popup_title(std::string_view document_title, std::string_view document_url,
                        std::string_view document_origin, std::string_view erp_origin);

}  // namespace tarmel::platform
