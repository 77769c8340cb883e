#include "platform/popup_window.h"

#include <algorithm>

namespace tarmel::platform {
namespace {

constexpr std::string_view POPUP_LABEL_PREFIX = "popup-";

// `start` moved so that [start, start + length) lies inside [area_start, area_start + area_length);
// `length` is not larger than `area_length`.
int keep_inside(int start, int length, int area_start, int area_length) {
  return std::clamp(start, area_start, area_start + area_length - length);
}

}  // namespace

std::string PopupLabels::next(const std::function<bool(std::string_view)>& in_use) {
  std::string label;
  do {
    label = std::string(POPUP_LABEL_PREFIX) + std::to_string(++last_);
  } while (in_use(label));
  return label;
}

ScreenRectangle place_popup(const ScreenRectangle& requested, LogicalSize fallback,
                            const ScreenRectangle& work_area) {
  ScreenRectangle placed;
  placed.width = std::min(requested.width > 0 ? requested.width : fallback.width, work_area.width);
  placed.height =
      std::min(requested.height > 0 ? requested.height : fallback.height, work_area.height);
  if (requested.x == 0 && requested.y == 0) {
    placed.x = work_area.x + (work_area.width - placed.width) / 2;
    placed.y = work_area.y + (work_area.height - placed.height) / 2;
  } else {
    placed.x = keep_inside(requested.x, placed.width, work_area.x, work_area.width);
    placed.y = keep_inside(requested.y, placed.height, work_area.y, work_area.height);
  }
  return placed;
}

}  // namespace tarmel::platform
