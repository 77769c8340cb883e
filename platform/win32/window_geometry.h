// Sizes and places of top-level windows: logical client sizes scaled to the monitor's DPI,
// turned into outer sizes, and placed on the monitor's work area.
#pragma once

#include <windows.h>

#include "platform/window_shell.h"

namespace tarmel::platform::win32 {

// The DPI at which a logical pixel is one physical pixel.
inline constexpr UINT BASE_DPI = 96;

// A logical size in physical pixels at `dpi`, rounded to the nearest pixel.
SIZE scale_to_dpi(LogicalSize size, UINT dpi);

// The outer size of a window whose client area has `client` physical pixels.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, bool has_menu, UINT dpi);

// A window of `outer` size centred on `work_area`; a window larger than the work area keeps
// its top-left corner on it, so its title bar stays reachable.
RECT centred_on(SIZE outer, const RECT& work_area);

}  // namespace tarmel::platform::win32
