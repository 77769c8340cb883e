/*
 * Keeps one icon with a tooltip in the notification area and turns the shell's notification codes
 * into TrayEvents. An entry is handed out only after add() has succeeded, and its destructor takes
 * it away again. The shell finds the entry by owner window and id, which entry_data() fills in
 * alike for adding and deleting.
 */
#include "platform/win32/tray_entry.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "platform/win32/resource_ids.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

constexpr UINT TRAY_ENTRY_ID = 1;

NOTIFYICONDATAW entry_data(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = TRAY_ENTRY_ID;
  return data;
}

}  // namespace

std::optional<TrayEvent> tray_event_of(UINT notification) {
  using Kind = TrayEvent::Kind;
  switch (notification) {
    case WM_LBUTTONUP:
      return TrayEvent{Kind::Click, MouseButton::Left, ButtonState::Up};
    case WM_LBUTTONDOWN:
      return TrayEvent{Kind::Click, MouseButton::Left, ButtonState::Down};
    case WM_RBUTTONUP:
      return TrayEvent{Kind::Click, MouseButton::Right, ButtonState::Up};
    case WM_RBUTTONDOWN:
      return TrayEvent{Kind::Click, MouseButton::Right, ButtonState::Down};
    case WM_MBUTTONUP:
      return TrayEvent{Kind::Click, MouseButton::Middle, ButtonState::Up};
    case WM_MBUTTONDOWN:
      return TrayEvent{Kind::Click, MouseButton::Middle, ButtonState::Down};
    case WM_LBUTTONDBLCLK:
      return TrayEvent{Kind::DoubleClick, MouseButton::Left};
    case WM_RBUTTONDBLCLK:
      return TrayEvent{Kind::DoubleClick, MouseButton::Right};
    case WM_MBUTTONDBLCLK:
      return TrayEvent{Kind::DoubleClick, MouseButton::Middle};
    case WM_MOUSEMOVE:
      return TrayEvent{Kind::Move};
    case NIN_POPUPOPEN:
      return TrayEvent{Kind::Enter};
    case NIN_POPUPCLOSE:
      return TrayEvent{Kind::Leave};
    default:
      return std::nullopt;
  }
}

TrayEntry::TrayEntry(HWND owner, std::wstring tooltip)
    : owner_(owner), tooltip_(std::move(tooltip)) {
  // Loaded without LR_SHARED, so the entry owns the icon and must destroy it. If loading fails it
  // stays null, and add() leaves out NIF_ICON.
  icon_ = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(APP_ICON_GROUP_ID), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

Result<std::unique_ptr<TrayEntry>> TrayEntry::create(HWND owner, const std::string& tooltip) {
  std::unique_ptr<TrayEntry> entry(new TrayEntry(owner, to_wide(tooltip)));
  // A failure destroys the entry here; the destructor's NIM_DELETE then also removes an icon that
  // was added but refused version 4.
  if (!entry->add()) return Error{"cannot add the tray entry to the notification area"};
  return entry;
}

bool TrayEntry::add() {
  NOTIFYICONDATAW data = entry_data(owner_);
  // Version 4 suppresses the standard tooltip unless NIF_SHOWTIP is set.
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
  data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
  data.hIcon = icon_;
  // szTip holds 128 characters with its terminator, so a tooltip of 200 is cut to 127; the zeroed
  // structure supplies the terminator.
  const std::size_t length = std::min(tooltip_.size(), std::size(data.szTip) - 1);
  std::copy_n(tooltip_.data(), length, data.szTip);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // The version belongs to the added icon, so it is set after every NIM_ADD, add_again() included.
  data.uVersion = NOTIFYICON_VERSION_4;
  return Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

void TrayEntry::add_again() { add(); }

TrayEntry::~TrayEntry() {
  NOTIFYICONDATAW data = entry_data(owner_);
  Shell_NotifyIconW(NIM_DELETE, &data);
  if (icon_) DestroyIcon(icon_);
}

}  // namespace tarmel::platform::win32
