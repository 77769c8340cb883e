#include "platform/win32/window_geometry.h"

#include <algorithm>

namespace tarmel::platform::win32 {

SIZE scale_to_dpi(LogicalSize size, UINT dpi) {
  return SIZE{MulDiv(size.width, static_cast<int>(dpi), BASE_DPI),
              MulDiv(size.height, static_cast<int>(dpi), BASE_DPI)};
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, bool has_menu, UINT dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&rect, style, has_menu ? TRUE : FALSE, ex_style, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

RECT centred_on(SIZE outer, const RECT& work_area) {
  const LONG left =
      std::max(work_area.left, work_area.left + (work_area.right - work_area.left - outer.cx) / 2);
  const LONG top =
      std::max(work_area.top, work_area.top + (work_area.bottom - work_area.top - outer.cy) / 2);
  return RECT{left, top, left + outer.cx, top + outer.cy};
}

}  // namespace tarmel::platform::win32
