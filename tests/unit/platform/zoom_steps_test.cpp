#include "platform/web_view/zoom_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarmel::platform {
namespace {

TEST(ZoomSteps, ClimbFromTheDefaultToTheLimitsAndStayThere) {
  const std::vector<double> up = {1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0, 5.0};
  double level = DEFAULT_ZOOM;
  for (double expected : up) {
    level = zoom_in(level);
    EXPECT_DOUBLE_EQ(level, expected);
  }
  const std::vector<double> down = {0.9, 0.8, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 0.25};
  level = DEFAULT_ZOOM;
  for (double expected : down) {
    level = zoom_out(level);
    EXPECT_DOUBLE_EQ(level, expected);
  }
}

TEST(ZoomSteps, LevelsBetweenOrBeyondStepsGoToTheNearestStepInThatDirection) {
  struct Case {
    double current;
    double in;
    double out;
  };
  const Case cases[] = {
      {1.0004, 1.1, 0.9},  // a level read back a little off its step counts as the step
      {0.9996, 1.1, 0.9},  {1.2, 1.25, 1.1},  // set by someone else, between two steps
      {0.1, 0.25, 0.25},                      // below the smallest step
      {7.0, 5.0, 5.0},                        // above the largest step
      {0.6667, 0.75, 0.5},                    // the two-thirds step as the engine reports it
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.current), c.in) << c.current;
    EXPECT_DOUBLE_EQ(zoom_out(c.current), c.out) << c.current;
  }
}

}  // namespace
}  // namespace tarmel::platform
