/*
 * Asks a yes-or-no question in a modal task dialog and passes the result to the callback before
 * returning. Anything but a press of the allow button, a dialog that fails to open included,
 * counts as a refusal.
 */
#include "platform/win32/permission_dialog.h"

#include <commctrl.h>

#include <string>

#include "platform/web_view/page_permission_rule.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

// Kept apart from the system's own button ids: cancelling yields IDCANCEL, which is 2.
constexpr int ALLOW_ID = 1001;
constexpr int BLOCK_ID = 1002;

std::wstring title_of(HWND window) {
  // Zeroed, so a missing window or failed read gives an empty title; longer titles are cut to 511
  // characters.
  wchar_t title[512] = {};
  if (window) GetWindowTextW(window, title, static_cast<int>(std::size(title)));
  return title;
}

}  // namespace

void ask_permission_in_dialog(HWND owner, const std::string& question,
                              const std::function<void(bool allowed)>& answered) {
  // The dialog's structures only point into these strings, so they must live until
  // TaskDialogIndirect returns.
  const std::wstring text = to_wide(question);
  const std::wstring title = title_of(owner);
  const std::wstring allow = to_wide(PERMISSION_ALLOW_LABEL);
  const std::wstring block = to_wide(PERMISSION_BLOCK_LABEL);
  const TASKDIALOG_BUTTON buttons[] = {{ALLOW_ID, allow.c_str()}, {BLOCK_ID, block.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = IsWindow(owner) ? owner : nullptr;
  config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  // Blocking is what closing the dialog or pressing Esc means, and the safer default.
  config.nDefaultButton = BLOCK_ID;
  config.dwCommonButtons = 0;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) pressed = BLOCK_ID;
  answered(pressed == ALLOW_ID);
}

}  // namespace tarmel::platform::win32
