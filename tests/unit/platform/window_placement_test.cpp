// Where a new window goes on the work area of its monitor.
#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarmel::platform {
namespace {

// Logical sizes: each row's scale turns them into physical pixels before they meet the frame and
// the work area, so at scale 1.5 the minimum is 1536 by 1050.
constexpr LogicalSize INNER{1440, 900};
constexpr LogicalSize MIN_INNER{1024, 700};

// The frame counts towards the size when centring and comes off the work area when shrinking. With
// room to spare x is (1920 - 1440 - 2) / 2 = 239; on an area 1366 wide the inner width drops to
// 1366 - 2 = 1364. The minimum wins over the fit: 800 - 2 = 798 is below 1024, so the window keeps
// 1024 and overhangs on the right, not on the left.
TEST(WindowPlacement, CentredOnTheWorkAreaShrunkToFitAndNeverOffItsTopLeft) {
  struct Case {
    const char* name;
    double scale;
    // Physical pixels that the frame adds to width and height in all, both sides together. Rows
    // give it already scaled: {2, 22} at scale 1 is {4, 44} at scale 2.
    PhysicalSize frame;
    ScreenArea work_area;
    PhysicalPosition outer_position;
    PhysicalSize inner_size;
  };
  // An odd remainder loses its half pixel: at scale 1.5 x is (3000 - 2160 - 3) / 2 = 418.5, placed
  // at 418.
  const Case cases[] = {
      {"room to spare", 1.0, {2, 22}, {{0, 0}, {1920, 1080}}, {239, 79}, {1440, 900}},
      {"a task bar above and a second monitor to the left",
       1.0,
       {2, 22},
       {{-1920, 40}, {1920, 1040}},
       {-1681, 99},
       {1440, 900}},
      {"exactly as large as the window", 1.0, {2, 22}, {{0, 0}, {1442, 922}}, {0, 0}, {1440, 900}},
      {"a laptop: narrower and lower than the window",
       1.0,
       {2, 22},
       {{0, 0}, {1366, 768}},
       {0, 0},
       {1364, 746}},
      {"a laptop with a panel at the top",
       1.0,
       {2, 22},
       {{0, 27}, {1366, 741}},
       {0, 27},
       {1364, 719}},
      {"narrower only: centred in height",
       1.0,
       {2, 22},
       {{0, 0}, {1280, 1024}},
       {0, 51},
       {1278, 900}},
      {"lower than the minimum: the title bar stays on the work area",
       1.0,
       {2, 22},
       {{0, 0}, {800, 600}},
       {0, 0},
       {1024, 700}},
      {"scale 2 keeps the logical size",
       2.0,
       {4, 44},
       {{0, 0}, {3840, 2160}},
       {478, 158},
       {2880, 1800}},
      {"scale 2 on a small work area shrinks in physical pixels",
       2.0,
       {4, 44},
       {{0, 0}, {2732, 1536}},
       {0, 0},
       {2728, 1492}},
      {"scale 1.5 rounds to whole pixels",
       1.5,
       {3, 33},
       {{0, 0}, {3000, 2000}},
       {418, 308},
       {2160, 1350}},
      {"scale 1.5 on a too small work area keeps the scaled minimum",
       1.5,
       {3, 33},
       {{0, 0}, {1280, 800}},
       {0, 0},
       {1536, 1050}},
  };
  for (const Case& c : cases) {
    const WindowPlacement placed =
        centred_on_work_area(INNER, MIN_INNER, c.scale, c.frame, c.work_area);
    EXPECT_EQ(placed.outer_position.x, c.outer_position.x) << c.name;
    EXPECT_EQ(placed.outer_position.y, c.outer_position.y) << c.name;
    EXPECT_EQ(placed.inner_size.width, c.inner_size.width) << c.name;
    EXPECT_EQ(placed.inner_size.height, c.inner_size.height) << c.name;
  }
}

// One axis, as pop-ups and windows share it: the whole window, frame included, on the work area.
TEST(WindowPlacement, OneAxisKeepsTheWholeFramedWindowOnTheWorkArea) {
  constexpr int FRAME = 22;
  struct Case {
    const char* name;
    // Empty asks for centring; a value is a wish, kept only while the framed window fits on the
    // area from there.
    std::optional<int> start;
    int inner;
    // Applied after the shrink, so the result cannot drop below it: an area of 10 less the frame
    // of 22 leaves -12, and the minimum of 1 is placed.
    int min_inner;
    int area_start;
    int area_length;
    // The start is the frame's outer edge while the length leaves the frame out, so the window
    // ends at start + inner + FRAME.
    WindowSpan placed;
  };
  // Asked for 780, a window of 300 would end at 780 + 300 + 22 = 1102, past 1080, so it moves back
  // to 1080 - 322 = 758. If it is too long even at its minimum, the area's start wins over the far
  // edge.
  const Case cases[] = {
      {"centred with room to spare", std::nullopt, 900, 1, 0, 1080, {79, 900}},
      {"centred on an odd remainder", std::nullopt, 900, 1, 0, 1081, {79, 900}},
      {"centred on a work area below a panel", std::nullopt, 900, 1, 40, 1040, {99, 900}},
      {"centred on a monitor left of the first", std::nullopt, 900, 1, -1920, 1920, {-1421, 900}},
      {"asked inside", 100, 300, 1, 0, 1080, {100, 300}},
      {"asked at the far edge: moved back by the frame", 780, 300, 1, 0, 1080, {758, 300}},
      {"asked past the far edge", 5000, 300, 1, 0, 1080, {758, 300}},
      {"asked before the start", -50, 300, 1, 30, 1050, {30, 300}},
      {"asked the whole area: shrunk by the frame", 0, 1080, 1, 0, 1080, {0, 1058}},
      {"too large: shrunk by the frame", std::nullopt, 5000, 1, 30, 1050, {30, 1028}},
      {"too large even at its minimum: starts at the start",
       std::nullopt,
       900,
       700,
       0,
       600,
       {0, 700}},
      {"asked past the edge, too large at its minimum", 300, 900, 700, 0, 600, {0, 700}},
      {"a frame wider than the area keeps the minimum", std::nullopt, 300, 1, 0, 10, {0, 1}},
  };
  for (const Case& c : cases) {
    const WindowSpan placed =
        fit_on_work_area(c.start, c.inner, c.min_inner, FRAME, c.area_start, c.area_length);
    EXPECT_EQ(placed.start, c.placed.start) << c.name;
    EXPECT_EQ(placed.inner, c.placed.inner) << c.name;
  }
}

TEST(WindowPlacement, LogicalSizesScaleToWholePhysicalPixels) {
  // These products are whole numbers, such as 1440 * 1.75 = 2520, so rounding is left to the pair
  // after the loop.
  const struct {
    double scale;
    PhysicalSize inner;
  } cases[] = {{1.0, {1440, 900}},
               {1.25, {1800, 1125}},
               {1.5, {2160, 1350}},
               {2.0, {2880, 1800}},
               {1.75, {2520, 1575}}};
  for (const auto& c : cases) {
    const PhysicalSize inner = to_physical(INNER, c.scale);
    EXPECT_EQ(inner.width, c.inner.width) << c.scale;
    EXPECT_EQ(inner.height, c.inner.height) << c.scale;
  }
  const PhysicalSize odd = to_physical(LogicalSize{3, 5}, 1.5);  // 4.5 and 7.5 round up
  EXPECT_EQ(odd.width, 5);
  EXPECT_EQ(odd.height, 8);
}

}  // namespace
}  // namespace tarmel::platform
