#include "platform/window_placement.h"

#include <algorithm>
#include <cmath>

namespace tarmel::platform {
namespace {

int scaled(int logical, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(logical) * scale));
}

// One axis: the inner length that fits `available` with the frame, within its bounds, and the
// frame's start that centres it there, never before the start of the work area.
struct Span {
  int start;
  int inner;
};

Span centred_span(int wanted, int minimum, int frame, int area_start, int available) {
  const int inner = std::max(minimum, std::min(wanted, available - frame));
  const int start = area_start + std::max(0, (available - (inner + frame)) / 2);
  return {start, inner};
}

}  // namespace

PhysicalSize to_physical(LogicalSize size, double scale) {
  return {scaled(size.width, scale), scaled(size.height, scale)};
}

WindowPlacement centred_on_work_area(LogicalSize inner, LogicalSize min_inner, double scale,
                                     PhysicalSize frame, const ScreenArea& work_area) {
  const PhysicalSize wanted = to_physical(inner, scale);
  const PhysicalSize minimum = to_physical(min_inner, scale);
  const Span x = centred_span(wanted.width, minimum.width, frame.width, work_area.position.x,
                              work_area.size.width);
  const Span y = centred_span(wanted.height, minimum.height, frame.height, work_area.position.y,
                              work_area.size.height);
  return {{x.start, y.start}, {x.inner, y.inner}};
}

}  // namespace tarmel::platform
