// Reads what the Win32 shell's windows look like from another process under Wine, the way
// Windows itself reports it. One request per run, the answer on standard output:
//   window_probe client <title>     client width and height, physical pixels
//   window_probe shrink <title>     asks the window to become 100 x 100; prints the client size
//                                   the window then has (its minimum size holds)
//   window_probe state <title>      "minimized=0|1 foreground=0|1 visible=0|1"
//   window_probe dpi <title>        the window's DPI, its awareness (0 unaware, 1 system, 2 per
//                                   monitor) and whether its context is per-monitor v2
//   window_probe placement <title>  the outer rectangle and the work area of its monitor
// A window that is not there ends the run with status 2.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t SHELL_WINDOW_CLASS[] = L"TarmelErpWindow";

HWND find_shell_window(const wchar_t* title) { return FindWindowW(SHELL_WINDOW_CLASS, title); }

void print_client(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  std::printf("%ld %ld\n", client.right, client.bottom);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 64;
  const std::wstring request = argv[1];
  HWND window = find_shell_window(argv[2]);
  if (!window) return 2;
  if (request == L"client") {
    print_client(window);
  } else if (request == L"shrink") {
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    print_client(window);
  } else if (request == L"state") {
    std::printf("minimized=%d foreground=%d visible=%d\n", IsIconic(window) ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0, IsWindowVisible(window) ? 1 : 0);
  } else if (request == L"dpi") {
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    const bool v2 =
        AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    std::printf("dpi=%u awareness=%d per_monitor_v2=%d\n", GetDpiForWindow(window),
                static_cast<int>(GetAwarenessFromDpiAwarenessContext(context)), v2 ? 1 : 0);
  } else if (request == L"placement") {
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", outer.left, outer.top, outer.right,
                outer.bottom, work.left, work.top, work.right, work.bottom);
  } else {
    return 64;
  }
  return 0;
}
