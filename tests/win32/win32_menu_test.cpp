// The Win32 shell's plain pieces: menu texts, accelerator entries, command ids, window
// geometry and tray events.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/app_menu.h"
#include "platform/win32/tray_entry.h"
#include "platform/win32/window_geometry.h"

namespace tarmel::platform::win32 {
namespace {

// In a Win32 menu text a single & marks the next letter as the access key, so each one in a label
// has to be doubled to show: "A&&B" becomes "A&&&&B". The part after the tab is drawn in the
// shortcut column, where CmdOrCtrl reads Ctrl.
TEST(MenuItemText, AmpersandsAreDoubledAndTheShortcutFollowsATab) {
  const struct {
    const char* label;
    const char* accelerator;
    const wchar_t* text;
  } cases[] = {
      {"Patienten & Kunden", nullptr, L"Patienten && Kunden"},
      {"A&&B", nullptr, L"A&&&&B"},
      {"Drucken\u2026", "CmdOrCtrl+P", L"Drucken\u2026\tCtrl+P"},
      {"Auf Updates pr\u00fcfen", nullptr, L"Auf Updates pr\u00fcfen"},
      {"Neu", "Ctrl+Shift+N", L"Neu\tCtrl+Shift+N"},
      {"Hilfe", "F1", L"Hilfe\tF1"},
  };
  for (const auto& c : cases) {
    std::optional<Accelerator> accelerator;
    // Without a shortcut the optional stays empty, and the expected text then has no tab either.
    if (c.accelerator) accelerator = parse_accelerator(c.accelerator);
    EXPECT_EQ(menu_item_text(c.label, accelerator), c.text) << c.label;
  }
}

// FVIRTKEY makes Windows read the key field as a virtual-key code rather than a character. For
// letters that code equals the upper-case ASCII letter, hence the comparison with 'P'.
TEST(AccelEntry, ControlPIsAVirtualKeyWithControl) {
  auto entry = accel_entry(*parse_accelerator("CmdOrCtrl+P"), 0x1002);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->fVirt, FVIRTKEY | FCONTROL);
  EXPECT_EQ(entry->key, 'P');
  EXPECT_EQ(entry->cmd, 0x1002);
  EXPECT_EQ(accel_entry(*parse_accelerator("Alt+F4"), 1)->key, VK_F4);
  // An ACCEL has flags for Shift, Control and Alt but none for the Windows key, so this shortcut
  // gives no entry instead of one that would fire on plain P.
  EXPECT_FALSE(accel_entry(*parse_accelerator("Super+P"), 1));
}

// The AppMenu tests rely on the order of these entries: a command item inserted before another
// shifts the ids they expect.
MenuBar sample_menu() {
  return MenuBar{
      {Submenu{"Datei",
               true,
               {CommandItem{"neu", "Neu", true, std::nullopt}, Separator{},
                CommandItem{"drucken", "Drucken", true, "CmdOrCtrl+P"}, QuitItem{"Beenden"}}},
       Submenu{"Hilfe", true, {CommandItem{"info", "Info", true, std::nullopt}}}}};
}

// Ids are handed out to command items in order across all submenus. The separator and the quit
// item take none, so "info" gets FIRST_ITEM_COMMAND_ID + 2 although it is the fifth entry.
TEST(AppMenu, CommandIdsLeadBackToItemIdsAndOnlyToThem) {
  AppMenu menu(sample_menu());
  EXPECT_EQ(menu.item_id(FIRST_ITEM_COMMAND_ID), "neu");
  EXPECT_EQ(menu.item_id(FIRST_ITEM_COMMAND_ID + 1), "drucken");
  EXPECT_EQ(menu.item_id(FIRST_ITEM_COMMAND_ID + 2), "info");
  EXPECT_FALSE(menu.item_id(FIRST_ITEM_COMMAND_ID + 3));
  // Quit has a fixed id outside this numbering and leads to no item id, so code handling commands
  // has to recognise it by itself.
  EXPECT_FALSE(menu.item_id(QUIT_COMMAND_ID));
  EXPECT_NE(menu.accelerators(), nullptr);
}

TEST(AppMenu, EachMenuBarHoldsTheEntriesInOrder) {
  AppMenu menu(sample_menu());
  auto bar = menu.create_menu_bar();
  ASSERT_TRUE(bar.ok());
  // GetMenuItemCount returns -1 for an invalid handle, so this also stops the test before it uses
  // a broken menu.
  ASSERT_EQ(GetMenuItemCount(*bar), 2);
  HMENU datei = GetSubMenu(*bar, 0);
  ASSERT_EQ(GetMenuItemCount(datei), 4);
  // The separator reports id 0 and uses up no command id: position 2 holds FIRST_ITEM_COMMAND_ID +
  // 1.
  const UINT ids[] = {FIRST_ITEM_COMMAND_ID, 0, FIRST_ITEM_COMMAND_ID + 1, QUIT_COMMAND_ID};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMenuItemID(datei, i), ids[i]) << i;
  EXPECT_TRUE(GetMenuState(datei, 1, MF_BYPOSITION) & MF_SEPARATOR);
  wchar_t text[64] = {};
  GetMenuStringW(datei, 2, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"Drucken\tCtrl+P");
  // A second bar is a menu of its own, for a second window.
  auto second = menu.create_menu_bar();
  ASSERT_TRUE(second.ok());
  EXPECT_NE(*second, *bar);
  // Windows frees a menu by itself only when it is attached to a window, which neither bar is.
  // DestroyMenu takes the submenus along, so datei needs no call of its own.
  DestroyMenu(*second);
  DestroyMenu(*bar);
}

// 96 DPI is a scale of 1, so at 144 DPI 1440 x 900 becomes 1440 * 144 / 96 = 2160 by 1350.
TEST(WindowGeometry, LogicalSizesScaleWithTheDpi) {
  const struct {
    UINT dpi;
    SIZE inner;
    SIZE minimum;
  } cases[] = {{96, {1440, 900}, {1024, 700}},
               {144, {2160, 1350}, {1536, 1050}},
               {192, {2880, 1800}, {2048, 1400}}};
  for (const auto& c : cases) {
    const SIZE inner = scale_to_dpi(LogicalSize{1440, 900}, c.dpi);
    const SIZE minimum = scale_to_dpi(LogicalSize{1024, 700}, c.dpi);
    EXPECT_EQ(inner.cx, c.inner.cx) << c.dpi;
    EXPECT_EQ(inner.cy, c.inner.cy) << c.dpi;
    EXPECT_EQ(minimum.cx, c.minimum.cx) << c.dpi;
    EXPECT_EQ(minimum.cy, c.minimum.cy) << c.dpi;
  }
}

// The last case has a work area of 800 x 600, less than the minimum of 1024 x 700. The minimum
// wins: the window reaches past the right and bottom edges, while its top-left corner stays at
// (100, 50).
TEST(WindowGeometry, CentredOnTheWorkAreaAndKeptOnIt) {
  const DWORD style = WS_OVERLAPPEDWINDOW;
  const struct {
    const char* name;
    UINT dpi;
    bool has_menu;
    RECT work_area;
    SIZE client;   // what the window's client area gets
    bool centred;  // else its top-left corner is the work area's
  } cases[] = {
      {"a taskbar of 40 pixels below", 96, false, {0, 0, 1920, 1040}, {1440, 900}, true},
      {"with the menu bar", 96, true, {0, 0, 1920, 1040}, {1440, 900}, true},
      {"150 %", 144, true, {0, 0, 3840, 2100}, {2160, 1350}, true},
      {"a small screen: shrunk to the work area", 96, true, {0, 0, 1366, 800}, {0, 0}, false},
      {"smaller than the minimum", 96, false, {100, 50, 900, 650}, {1024, 700}, false},
  };
  for (const auto& c : cases) {
    const RECT placed = centred_on(LogicalSize{1440, 900}, LogicalSize{1024, 700}, style, 0,
                                   c.has_menu, c.dpi, c.work_area);
    // The outer size for an empty client area is what the frame, title bar and menu bar add.
    // Subtracting it gives the client size without creating a window.
    const SIZE frame = outer_size_for_client(SIZE{0, 0}, style, 0, c.has_menu, c.dpi);
    const SIZE client{placed.right - placed.left - frame.cx, placed.bottom - placed.top - frame.cy};
    // A width of 0 marks the shrunk case, whose client size depends on the system's frame metrics
    // and so cannot be written down as a number.
    if (c.client.cx != 0) {
      EXPECT_EQ(client.cx, c.client.cx) << c.name;
      EXPECT_EQ(client.cy, c.client.cy) << c.name;
    } else {
      // Shrunk: the whole window fills the work area.
      EXPECT_EQ(placed.right - placed.left, c.work_area.right - c.work_area.left) << c.name;
      EXPECT_EQ(placed.bottom - placed.top, c.work_area.bottom - c.work_area.top) << c.name;
    }
    if (c.centred) {
      // The sum of two opposite edges is twice the centre, so nothing is halved here. The 1 allows
      // for an odd remainder: a window 1457 wide on 1920 leaves 463, starts at 231, ends at 1688
      // and sums to 1919.
      EXPECT_LE(std::abs((placed.left + placed.right) - (c.work_area.left + c.work_area.right)), 1)
          << c.name;
      EXPECT_LE(std::abs((placed.top + placed.bottom) - (c.work_area.top + c.work_area.bottom)), 1)
          << c.name;
    } else {
      EXPECT_EQ(placed.left, c.work_area.left) << c.name;
      EXPECT_EQ(placed.top, c.work_area.top) << c.name;
    }
  }
}

TEST(TrayEventOf, ClicksCarryButtonAndStateAndOthersAreDropped) {
  using Kind = TrayEvent::Kind;
  const struct {
    UINT notification;
    Kind kind;
    MouseButton button;
    ButtonState state;
  } cases[] = {
      {WM_LBUTTONUP, Kind::Click, MouseButton::Left, ButtonState::Up},
      {WM_LBUTTONDOWN, Kind::Click, MouseButton::Left, ButtonState::Down},
      {WM_RBUTTONUP, Kind::Click, MouseButton::Right, ButtonState::Up},
      {WM_MBUTTONDOWN, Kind::Click, MouseButton::Middle, ButtonState::Down},
      {WM_LBUTTONDBLCLK, Kind::DoubleClick, MouseButton::Left, ButtonState::Up},
  };
  for (const auto& c : cases) {
    auto event = tray_event_of(c.notification);
    ASSERT_TRUE(event) << c.notification;
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->button, c.button);
    // The state in the double-click row only fills the field; it is compared for clicks alone.
    if (c.kind == Kind::Click) {
      EXPECT_EQ(event->state, c.state);
    }
  }
  EXPECT_EQ(tray_event_of(WM_MOUSEMOVE)->kind, Kind::Move);
  EXPECT_FALSE(tray_event_of(WM_CONTEXTMENU));
}

}  // namespace
}  // namespace tarmel::platform::win32
