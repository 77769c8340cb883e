// Sizes and places of top-level windows: logical client sizes scaled to the monitor's DPI,
// turned into outer sizes, and placed on the monitor's work area.
#pragma once

#include <windows.h>

#include "platform/window_shell.h"

namespace tarmel::platform::win32 {

// The DPI at which a logical pixel is one physical pixel.
inline constexpr UINT BASE_DPI = 96;

// The scale factor at `dpi`: physical pixels per logical pixel.
inline double scale_of(UINT dpi) { return static_cast<double>(dpi) / BASE_DPI; }

// A logical size in physical pixels at `dpi`, rounded to the nearest pixel.
SIZE scale_to_dpi(LogicalSize size, UINT dpi);

// The outer size of a window whose client area has `client` physical pixels.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, bool has_menu, UINT dpi);

// The window rectangle of a window whose client area asks for `inner` logical pixels (at
// least `min_inner`) at `dpi`, centred on `work_area` and kept on it (platform/
// window_placement.h): the client area shrinks where the work area is too small, and the
// title bar stays on it.
RECT centred_on(LogicalSize inner, LogicalSize min_inner, DWORD style, DWORD ex_style,
                bool has_menu, UINT dpi, const RECT& work_area);

}  // namespace tarmel::platform::win32
