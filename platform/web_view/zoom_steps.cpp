#include "platform/web_view/zoom_steps.h"

#include <algorithm>
#include <array>

namespace tarmel::platform {
namespace {

constexpr std::array<double, 17> ZOOM_STEPS{0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 0.8,
                                            0.9,  1.0,       1.1, 1.25,      1.5,  1.75,
                                            2.0,  2.5,       3.0, 4.0,       5.0};

// A zoom level within this distance of a step counts as that step: levels read back from the
// engine may differ from the step they were set to in the last digits.
constexpr double SAME_STEP = 1e-3;

}  // namespace

double zoom_in(double current) {
  const auto above = std::find_if(ZOOM_STEPS.begin(), ZOOM_STEPS.end(),
                                  [current](double step) { return step > current + SAME_STEP; });
  return above == ZOOM_STEPS.end() ? ZOOM_STEPS.back() : *above;
}

double zoom_out(double current) {
  const auto below = std::find_if(ZOOM_STEPS.rbegin(), ZOOM_STEPS.rend(),
                                  [current](double step) { return step < current - SAME_STEP; });
  return below == ZOOM_STEPS.rend() ? ZOOM_STEPS.front() : *below;
}

}  // namespace tarmel::platform
