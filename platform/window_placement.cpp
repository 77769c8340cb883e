/*
 * Places a window one axis at a time. The logical sizes are scaled first, so that fit_on_work_area
 * gets them in the same physical pixels as the frame and work area.
 */
#include "platform/window_placement.h"

#include <algorithm>
#include <cmath>

namespace tarmel::platform {
namespace {

int scaled(int logical, double scale) {
  // Halves round away from zero: 801 at 1.5 is 1201.5 and gives 1202.
  return static_cast<int>(std::lround(static_cast<double>(logical) * scale));
}

}  // namespace

WindowSpan fit_on_work_area(std::optional<int> start, int inner, int min_inner, int frame,
                            int area_start, int area_length) {
  WindowSpan span;
  // The minimum is applied last, so it wins over the work area: with inner 800, minimum 600, frame
  // 16 and length 500, 484 becomes 600.
  span.inner = std::max(min_inner, std::min(inner, area_length - frame));
  const int outer = span.inner + frame;
  const int wanted = start.value_or(area_start + (area_length - outer) / 2);
  // The outer max must be area_start: with outer 616 on 0 to 500, -116 is raised to 0.
  span.start = std::max(area_start, std::min(wanted, area_start + area_length - outer));
  return span;
}

PhysicalSize to_physical(LogicalSize size, double scale) {
  return {scaled(size.width, scale), scaled(size.height, scale)};
}

WindowPlacement centred_on_work_area(LogicalSize inner, LogicalSize min_inner, double scale,
                                     PhysicalSize frame, const ScreenArea& work_area) {
  const PhysicalSize wanted = to_physical(inner, scale);
  const PhysicalSize minimum = to_physical(min_inner, scale);
  const WindowSpan x = fit_on_work_area(std::nullopt, wanted.width, minimum.width, frame.width,
                                        work_area.position.x, work_area.size.width);
  const WindowSpan y = fit_on_work_area(std::nullopt, wanted.height, minimum.height, frame.height,
                                        work_area.position.y, work_area.size.height);
  return {{x.start, y.start}, {x.inner, y.inner}};
}

}  // namespace tarmel::platform
