#include "platform/popup_window.h"

#include <optional>

#include "platform/window_placement.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view POPUP_LABEL_PREFIX = "popup-";
// The least a pop-up's inner area keeps on each axis when the work area has less room beside
// the frame: a window has at least one pixel.
constexpr int MIN_POPUP_LENGTH = 1;

}  // namespace

std::string PopupLabels::next(const std::function<bool(std::string_view)>& in_use) {
  std::string label;
  do {
    label = std::string(POPUP_LABEL_PREFIX) + std::to_string(++last_);
  } while (in_use(label));
  return label;
}

ScreenRectangle place_popup(const ScreenRectangle& requested, LogicalSize fallback,
                            LogicalSize frame, const ScreenRectangle& work_area) {
  const bool position_asked = requested.x != 0 || requested.y != 0;
  const auto axis = [&](int position, int length, int fallback_length, int frame_length,
                        int area_start, int area_length) {
    return fit_on_work_area(position_asked ? std::optional<int>(position) : std::nullopt,
                            length > 0 ? length : fallback_length, MIN_POPUP_LENGTH, frame_length,
                            area_start, area_length);
  };
  const WindowSpan x =
      axis(requested.x, requested.width, fallback.width, frame.width, work_area.x, work_area.width);
  const WindowSpan y = axis(requested.y, requested.height, fallback.height, frame.height,
                            work_area.y, work_area.height);
  return {x.start, y.start, x.inner, y.inner};
}

}  // namespace tarmel::platform
