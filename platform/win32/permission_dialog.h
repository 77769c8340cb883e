// The shell's own question before a page gets a permission that the runtime asks no question
// for (notifications): a task dialog owned by the page's window, with "Erlauben" and
// "Blockieren".
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tarmel::platform::win32 {

// Shows `question` in a modal dialog owned by `owner` and titled like it, and calls `answered`
// with the person's answer (closing the dialog blocks). Call on the loop thread, never inside a
// runtime's event handler: the dialog runs a message loop of its own.
void ask_permission_in_dialog(HWND owner, const std::string& question,
                              const std::function<void(bool allowed)>& answered);

}  // namespace tarmel::platform::win32
