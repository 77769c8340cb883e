#include "platform/web_view/popup_window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarmel::platform {
namespace {

TEST(PopupLabels, NeverHandsOutALabelInUseNorOneTwice) {
  std::set<std::string, std::less<>> in_use = {"main", "popup-2", "popup-3"};
  auto taken = [&](std::string_view label) { return in_use.count(label) != 0; };
  PopupLabels labels;
  EXPECT_EQ(labels.next(taken), "popup-1");
  EXPECT_EQ(labels.next(taken), "popup-4");  // "popup-2" and "popup-3" belong to other windows
  in_use.clear();                            // every window closed
  EXPECT_EQ(labels.next(taken), "popup-5");  // a closed pop-up's label is not given again
}

// The position is the frame's top-left corner, the size the area inside the frame.
TEST(PlacePopup, KeepsThePageRequestAndTheFrameWithinTheWorkArea) {
  const ScreenRectangle work_area{0, 30, 1920, 1170};  // a panel at the top
  const LogicalSize fallback{1440, 900};
  const LogicalSize no_frame{0, 0};
  const LogicalSize frame{2, 22};  // borders and a title bar
  struct Case {
    const char* what;
    ScreenRectangle requested;
    LogicalSize frame;
    ScreenRectangle placed;
  };
  const Case cases[] = {
      {"nothing asked: fallback size, centred", {0, 0, 0, 0}, no_frame, {240, 165, 1440, 900}},
      {"size only: centred", {0, 0, 400, 600}, no_frame, {760, 315, 400, 600}},
      {"size and position inside", {100, 200, 400, 600}, no_frame, {100, 200, 400, 600}},
      {"width only", {0, 0, 500, 0}, no_frame, {710, 165, 500, 900}},
      {"larger than the screen", {0, 0, 5000, 4000}, no_frame, {0, 30, 1920, 1170}},
      {"past the right and bottom edges", {1800, 1100, 400, 300}, no_frame, {1520, 900, 400, 300}},
      {"above the panel, left of the screen", {-50, 5, 400, 300}, no_frame, {0, 30, 400, 300}},
      {"framed, nothing asked: centred with the frame", {0, 0, 0, 0}, frame, {239, 154, 1440, 900}},
      {"framed, inside", {100, 200, 400, 600}, frame, {100, 200, 400, 600}},
      {"framed, at the bottom-right edge: the frame stays on the work area",
       {1520, 900, 400, 300},
       frame,
       {1518, 878, 400, 300}},
      {"framed, larger than the screen: shrunk by the frame, title bar on the work area",
       {0, 0, 5000, 4000},
       frame,
       {0, 30, 1918, 1148}},
      {"framed, asked the whole work area from its corner",
       {0, 30, 1920, 1170},
       frame,
       {0, 30, 1918, 1148}},
  };
  for (const auto& c : cases) {
    const ScreenRectangle placed = place_popup(c.requested, fallback, c.frame, work_area);
    EXPECT_EQ(placed.x, c.placed.x) << c.what;
    EXPECT_EQ(placed.y, c.placed.y) << c.what;
    EXPECT_EQ(placed.width, c.placed.width) << c.what;
    EXPECT_EQ(placed.height, c.placed.height) << c.what;
  }
}

TEST(PlacePopup, WorkAreaOfASecondMonitorIsHonoured) {
  const ScreenRectangle work_area{1920, 0, 1280, 1024};
  const ScreenRectangle placed = place_popup({10, 10, 600, 400}, {1440, 900}, {}, work_area);
  EXPECT_EQ(placed.x, 1920);
  EXPECT_EQ(placed.y, 10);
  const ScreenRectangle centred = place_popup({0, 0, 0, 0}, {1440, 900}, {}, work_area);
  EXPECT_EQ(centred.x, 1920);
  EXPECT_EQ(centred.width, 1280);
  EXPECT_EQ(centred.y, 62);
}

// A pop-up of another origin keeps off its opener's corner; positions are frame corners.
TEST(KeepOffOpener, APopupNeverLiesAtItsOpenersPlace) {
  const ScreenRectangle work_area{0, 30, 1920, 1170};
  const LogicalSize frame{2, 22};
  const ScreenRectangle opener{240, 154, 1440, 900};
  const int d = POPUP_OFFSET_FROM_OPENER;
  struct Case {
    const char* what;
    ScreenRectangle opener;
    ScreenRectangle placed;
    ScreenRectangle kept;
  };
  const Case cases[] = {
      {"exactly over the opener: moved right and down",
       opener,
       opener,
       {240 + d, 154 + d, 1440, 900}},
      {"a pixel off: moved as well", opener, {241, 153, 1440, 900}, {240 + d, 154 + d, 1440, 900}},
      {"far enough on one axis: kept", opener, {240 + d, 154, 400, 300}, {240 + d, 154, 400, 300}},
      {"elsewhere: kept", opener, {100, 200, 400, 300}, {100, 200, 400, 300}},
      {"an opener filling the work area: moved and shrunk to stay on it",
       {0, 30, 1918, 1148},
       {0, 30, 1918, 1148},
       {d, 30 + d, 1918 - d, 1148 - d}},
      {"an opener at the work area's far corner: moved left and up",
       {1900, 1180, 10, 10},
       {1900, 1180, 10, 10},
       {1900 - d, 1180 - d, 10, 10}},
  };
  for (const auto& c : cases) {
    const ScreenRectangle kept = keep_off_opener(c.placed, c.opener, frame, work_area);
    EXPECT_EQ(kept.x, c.kept.x) << c.what;
    EXPECT_EQ(kept.y, c.kept.y) << c.what;
    EXPECT_EQ(kept.width, c.kept.width) << c.what;
    EXPECT_EQ(kept.height, c.kept.height) << c.what;
  }
}

TEST(PopupTitle, AForeignDocumentIsNamedWithItsHostAndNoWindowByATechnicalAddress) {
  const std::string erp = "https://erp.example";
  const struct {
    const char* what;
    std::string title, url, origin, shown;
  } cases[] = {
      {"the ERP's document: its own title", "Tarmel ERP", erp + "/beleg", erp, "Tarmel ERP"},
      {"a foreign document: host first", "Tarmel ERP", "https://fremd.example:8443/x",
       "https://fremd.example:8443", "fremd.example:8443 \u2013 Tarmel ERP"},
      {"an opaque one", "Tarmel ERP", "https://fremd.example/x", "null", "null \u2013 Tarmel ERP"},
      {"untitled: its address", "", "https://fremd.example/x", "https://fremd.example",
       "https://fremd.example/x"},
      {"untitled blank window opened by the ERP: the ERP's host", "", "about:blank", erp,
       "erp.example"},
      {"untitled blank window that has committed nothing yet", "", "", erp, "erp.example"},
      {"untitled blank window opened by a foreign page: its host", "", "about:blank",
       "https://fremd.example", "fremd.example"},
      {"untitled blank window of an opaque origin", "", "about:blank", "null", "Dokument"},
      {"untitled blank window whose origin is not known yet", "", "about:blank", "", "Dokument"},
      {"the ERP's untitled web page: its address", "", erp + "/x", erp, erp + "/x"},
      {"the ERP's untitled blob document", "", "blob:" + erp + "/5f0c", erp, "Dokument"},
      {"a foreign untitled blob document: host first", "", "blob:https://fremd.example/5f0c",
       "https://fremd.example", "fremd.example \u2013 Dokument"},
      {"an untitled data: document", "", "data:application/pdf;base64,JVBERi0=", "null",
       "Dokument"},
      {"a titled blob document: its title", "Beleg 42.pdf", "blob:" + erp + "/5f0c", erp,
       "Beleg 42.pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(popup_title(c.title, c.url, c.origin, erp), c.shown) << c.what;
}

}  // namespace
}  // namespace tarmel::platform
