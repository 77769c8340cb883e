// A test program that holds the shell's instance as a hung running shell does: it claims the
// session's named mutex for the identifier given as its argument, creates a loop window of the
// shell's class and title, writes "ready" on standard output, and then never takes a message
// again (its thread waits forever on an event nobody sets). The test ends it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/single_instance.h"
#include "platform/win32/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::string identifier = tarmel::platform::win32::to_utf8(argv[1]);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + std::wstring(argv[1])).c_str());
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = tarmel::platform::win32::LOOP_WINDOW_CLASS;
  if (!RegisterClassW(&window_class)) return 4;
  const std::wstring title = tarmel::platform::win32::instance_window_title(identifier);
  HWND window =
      CreateWindowExW(WS_EX_TOOLWINDOW, tarmel::platform::win32::LOOP_WINDOW_CLASS, title.c_str(),
                      WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 5;
  std::printf("ready\n");
  std::fflush(stdout);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}
