// The window that owns the message box of a failure: the oldest open shell window (the main
// window), kept up to date by the window shell. Without one the box has no owner.
#pragma once

#include <windows.h>

namespace tarmel::platform::win32 {

void set_failure_notice_owner(HWND owner);

}  // namespace tarmel::platform::win32
