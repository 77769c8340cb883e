// Reads what the Win32 shell's windows look like from another process under Wine, the way
// Windows itself reports it. One request per run, the answer on standard output:
//   window_probe client <title>     client width and height, physical pixels
//   window_probe shrink <title>     asks the window to become 100 x 100; prints the client size
//                                   the window then has (its minimum size holds)
//   window_probe state <title>      "minimized=0|1 foreground=0|1 visible=0|1"
//   window_probe dpi <title>        the window's DPI, its awareness (0 unaware, 1 system, 2 per
//                                   monitor) and whether its context is per-monitor v2
//   window_probe placement <title>  the outer rectangle and the work area of its monitor
//   window_probe controls <title>   the window's shown child controls other than the web view's,
//                                   one a line: "<class>\t<text>" (the download notice)
//   window_probe dialog <title>     a message box (dialog class) with that title: "owner=0|1"
//                                   (owned by a shell window) and its text on the next line
//   window_probe dismiss <title>    presses that message box's OK button
//   window_probe press <title> <button>  presses the shown button of that text in the shell
//                                   window of that title, else in the dialog of that title
//                                   (a task dialog's), as a click does (BN_CLICKED to it)
//   window_probe menu <title>       for each line read on standard input, the menu state of
//                                   the window's thread: "mode=0|1 foreground=0|1" (in menu
//                                   mode with this window owning the menu; the window in front),
//                                   one line per shown popup menu of that thread, "popup <left>
//                                   <top> <right> <bottom> <selected top> <selected bottom>" (the
//                                   highlighted entry's rows on the screen, "-1 -1" when none is),
//                                   and "end"; "gone" and "end" once the window is not there. One
//                                   run serves a whole test: starting a Wine program takes longer
//                                   than a key's effect.
// A window that is not there ends the run with status 2.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

namespace {

constexpr wchar_t SHELL_WINDOW_CLASS[] = L"TarmelErpWindow";
constexpr wchar_t DIALOG_CLASS[] = L"#32770";
constexpr wchar_t POPUP_MENU_CLASS[] = L"#32768";

HWND find_shell_window(const wchar_t* title) { return FindWindowW(SHELL_WINDOW_CLASS, title); }

void print_utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// The texts of a dialog's static controls (a message box shows its message in one of them).
BOOL CALLBACK collect_static_text(HWND child, LPARAM texts) {
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  if (_wcsicmp(class_name, L"Static") != 0) return TRUE;
  // GetWindowText reads another process's window text without a message to that process
  // (GetWindowTextLength would send one, and wait while the box is still being set up).
  wchar_t buffer[4096] = {};
  const int length = GetWindowTextW(child, buffer, static_cast<int>(std::size(buffer)));
  if (length <= 0) return TRUE;
  const std::wstring text(buffer, static_cast<std::size_t>(length));
  auto* all = reinterpret_cast<std::wstring*>(texts);
  if (!all->empty()) *all += L"\n";
  *all += text;
  return TRUE;
}

// The shown static texts and buttons among a window's children, one a line.
BOOL CALLBACK collect_control(HWND child, LPARAM lines) {
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  const bool control = _wcsicmp(class_name, L"Static") == 0 || _wcsicmp(class_name, L"Button") == 0;
  if (!control || (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0) return TRUE;
  wchar_t buffer[4096] = {};
  const int length = GetWindowTextW(child, buffer, static_cast<int>(std::size(buffer)));
  auto* all = reinterpret_cast<std::wstring*>(lines);
  *all += std::wstring(class_name) + L"\t" +
          std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0)) + L"\n";
  return TRUE;
}

bool owned_by_shell_window(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  wchar_t class_name[64] = {};
  if (owner) GetClassNameW(owner, class_name, 64);
  return owner && std::wstring(class_name) == SHELL_WINDOW_CLASS;
}

// The shown popup menus of one thread.
struct PopupMenus {
  DWORD thread;
  std::wstring lines;
};

// The screen rows [top, bottom) of `rect` that the highlighted entry of a shown popup menu
// covers: rows whose pixels are mostly the highlight colour, read from the screen. Wine keeps a
// menu's items in the process that made it (GetMenuState and MN_GETHMENU's handle fail for
// another process's menu), so the highlight that the menu draws is what tells the entry.
// {-1, -1} when no row is highlighted.
std::pair<long, long> highlighted_rows(const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return {-1, -1};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top-down rows
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::pair<long, long> rows{-1, -1};
  if (bitmap && bits) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);
    // A classic menu highlights with COLOR_HIGHLIGHT, a flat one with COLOR_MENUHILIGHT.
    auto as_pixel = [](COLORREF colour) {
      return static_cast<DWORD>(GetRValue(colour)) << 16 |
             static_cast<DWORD>(GetGValue(colour)) << 8 | GetBValue(colour);
    };
    const DWORD highlight = as_pixel(GetSysColor(COLOR_HIGHLIGHT));
    const DWORD flat_highlight = as_pixel(GetSysColor(COLOR_MENUHILIGHT));
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int y = 0; y < height; ++y) {
      int lit = 0;
      for (int x = 0; x < width; ++x) {
        const DWORD pixel = pixels[y * width + x] & 0xFFFFFF;
        if (pixel == highlight || pixel == flat_highlight) ++lit;
      }
      if (2 * lit < width) continue;
      if (rows.first < 0) rows.first = rect.top + y;
      rows.second = rect.top + y + 1;
    }
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return rows;
}

BOOL CALLBACK collect_popup_menu(HWND candidate, LPARAM found) {
  auto* popups = reinterpret_cast<PopupMenus*>(found);
  wchar_t class_name[16] = {};
  GetClassNameW(candidate, class_name, 16);
  if (std::wstring(class_name) != POPUP_MENU_CLASS || !IsWindowVisible(candidate) ||
      GetWindowThreadProcessId(candidate, nullptr) != popups->thread)
    return TRUE;
  RECT rect{};
  GetWindowRect(candidate, &rect);
  popups->lines += L"popup " + std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) +
                   L" " + std::to_wstring(rect.right) + L" " + std::to_wstring(rect.bottom);
  const auto [selected_top, selected_bottom] = highlighted_rows(rect);
  popups->lines +=
      L" " + std::to_wstring(selected_top) + L" " + std::to_wstring(selected_bottom) + L"\n";
  return TRUE;
}

// GetGUIThreadInfo answers for another process's thread: the window manager keeps the menu
// state per thread. Which entry is highlighted is read from the screen (highlighted_rows).
void print_menu_state(const wchar_t* title) {
  HWND window = find_shell_window(title);
  if (!window) {
    std::printf("gone\nend\n");
    std::fflush(stdout);
    return;
  }
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const bool in_menu = GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0 &&
                       info.hwndMenuOwner == window;
  std::printf("mode=%d foreground=%d\n", in_menu ? 1 : 0, GetForegroundWindow() == window ? 1 : 0);
  std::fflush(stdout);
  PopupMenus popups{thread, {}};
  EnumWindows(&collect_popup_menu, reinterpret_cast<LPARAM>(&popups));
  print_utf8(popups.lines);
  std::printf("end\n");
  std::fflush(stdout);
}

void print_client(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  std::printf("%ld %ld\n", client.right, client.bottom);
}

// The shown button of `text` among a window's children; null when there is none.
struct ButtonSearch {
  const wchar_t* text;
  HWND found;
};

BOOL CALLBACK find_button(HWND child, LPARAM search) {
  auto* wanted = reinterpret_cast<ButtonSearch*>(search);
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  wchar_t text[256] = {};
  GetWindowTextW(child, text, static_cast<int>(std::size(text)));
  if (_wcsicmp(class_name, L"Button") == 0 && IsWindowVisible(child) &&
      std::wcscmp(text, wanted->text) == 0) {
    wanted->found = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring request = argc > 1 ? argv[1] : L"";
  if (request == L"press" && argc == 4) {
    ButtonSearch search{argv[3], nullptr};
    HWND window = nullptr;
    for (HWND candidate : {find_shell_window(argv[2]), FindWindowW(DIALOG_CLASS, argv[2])}) {
      if (!candidate || search.found) continue;
      window = candidate;
      EnumChildWindows(window, &find_button, reinterpret_cast<LPARAM>(&search));
    }
    if (!window) return 2;
    if (!search.found) return 3;
    window = GetParent(search.found);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
                 reinterpret_cast<LPARAM>(search.found));
    return 0;
  }
  if (argc != 3) return 64;
  if (request == L"dialog" || request == L"dismiss") {
    HWND dialog = FindWindowW(DIALOG_CLASS, argv[2]);
    if (!dialog) return 2;
    if (request == L"dismiss") {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return 0;
    }
    std::wstring text;
    EnumChildWindows(dialog, &collect_static_text, reinterpret_cast<LPARAM>(&text));
    std::printf("owner=%d\n", owned_by_shell_window(dialog) ? 1 : 0);
    std::fflush(stdout);
    print_utf8(text);
    std::printf("\n");
    return 0;
  }
  if (request == L"menu") {
    char line[16];
    while (std::fgets(line, sizeof(line), stdin)) print_menu_state(argv[2]);
    return 0;
  }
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
  } else if (request == L"controls") {
    std::wstring lines;
    EnumChildWindows(window, &collect_control, reinterpret_cast<LPARAM>(&lines));
    print_utf8(lines);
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
