// The tray entry in the Windows notification area (Shell_NotifyIconW, version 4): the
// program's icon and a tooltip; its mouse events go to one handler. It is added again when
// Explorer restarts (TaskbarCreated) and removed when the entry is destroyed.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

// The message the notification area sends to the owner window for the entry's events.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;

// The event of a version-4 callback's low word of lParam; nothing for events the shell
// does not report (keyboard selection, balloons).
std::optional<TrayEvent> tray_event_of(UINT notification);

class TrayEntry {
 public:
  // `owner` receives TRAY_CALLBACK_MESSAGE and the TaskbarCreated broadcast.
  static Result<std::unique_ptr<TrayEntry>> create(HWND owner, const std::string& tooltip);
  ~TrayEntry();
  TrayEntry(const TrayEntry&) = delete;
  TrayEntry& operator=(const TrayEntry&) = delete;

  // Adds the entry again after the notification area was recreated.
  void add_again();

 private:
  TrayEntry(HWND owner, std::wstring tooltip);
  bool add();

  HWND owner_;
  std::wstring tooltip_;
  HICON icon_ = nullptr;
};

}  // namespace tarmel::platform::win32
