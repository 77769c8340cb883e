/*
 * Carries the placement arithmetic over to Win32 types. The frame is measured on its own, passed
 * with the work area to centred_on_work_area, and added back to the inner size it returns to give
 * the whole window rectangle.
 */
#include "platform/win32/window_geometry.h"

#include "platform/window_placement.h"

namespace tarmel::platform::win32 {

SIZE scale_to_dpi(LogicalSize size, UINT dpi) {
  const PhysicalSize scaled = to_physical(size, scale_of(dpi));
  return SIZE{scaled.width, scaled.height};
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, bool has_menu, UINT dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&rect, style, has_menu ? TRUE : FALSE, ex_style, dpi);
  // The frame grows outwards from a client area at the origin, so left and top can turn negative
  // and have to be subtracted.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

RECT centred_on(LogicalSize inner, LogicalSize min_inner, DWORD style, DWORD ex_style,
                bool has_menu, UINT dpi, const RECT& work_area) {
  // An empty client area leaves only what the frame adds.
  const SIZE frame = outer_size_for_client(SIZE{0, 0}, style, ex_style, has_menu, dpi);
  const WindowPlacement placed = centred_on_work_area(
      inner, min_inner, scale_of(dpi), PhysicalSize{frame.cx, frame.cy},
      ScreenArea{{work_area.left, work_area.top},
                 {work_area.right - work_area.left, work_area.bottom - work_area.top}});
  const LONG left = placed.outer_position.x;
  const LONG top = placed.outer_position.y;
  return RECT{left, top, left + placed.inner_size.width + frame.cx,
              top + placed.inner_size.height + frame.cy};
}

}  // namespace tarmel::platform::win32
