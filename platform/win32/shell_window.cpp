/*
 * Builds one native top-level window, hosts a web view in its client area and keeps the two in
 * step. Creation makes the window hidden, sizes it by its DPI and then attaches the web view;
 * messages reach the object through the pointer kept in the window's user data. A change of size
 * or of a strip ends in fit_web_view, which lays out the strips and gives the web view the rest.
 * Either side may go first: the native window's end clears window_ and is reported, while the
 * destructor unhooks the object before it destroys the window.
 */
#include "platform/win32/shell_window.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <thread>
#include <utility>

#include "platform/system_services.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_geometry.h"

namespace tarmel::platform::win32 {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"TarmelErpWindow";

// The download notice's strip above the web view and its controls.
constexpr int NOTICE_HEIGHT = 36;  // logical pixels
// Logical pixels like the height, and so is the button width; fit_web_view scales them to the
// window's DPI.
constexpr int NOTICE_MARGIN = 6;
constexpr int NOTICE_BUTTON_WIDTH = 150;
// WM_COMMAND carries a control's id in 16 bits, and notice_button tells the buttons of both strips
// apart by it alone, so the ids must stay distinct.
constexpr UINT NOTICE_OPEN_ID = 0x7101;
constexpr UINT NOTICE_SHOW_IN_FOLDER_ID = 0x7102;
constexpr UINT NOTICE_CLOSE_ID = 0x7103;
// The foreign page's strip (the same height and margins) and its button.
constexpr UINT FOREIGN_PAGE_BACK_ID = 0x7104;

// Whether a control is shown, whether or not its window is (IsWindowVisible says both).
bool shown(HWND control) {
  // A null control counts as hidden, so fit_web_view may ask about a strip that was never created.
  return control && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The control starts hidden and with no size: the caller shows it, then fit_web_view places it.
// For a child window the menu argument of CreateWindowExW is the control's id. As a child it is
// destroyed together with `parent`.
HWND notice_control(HWND parent, const wchar_t* control_class, const wchar_t* text, DWORD style,
                    UINT id) {
  HWND control = CreateWindowExW(0, control_class, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               TRUE);
  return control;
}

// What the notice's "Öffnen" and "Im Ordner anzeigen" do with the saved file: the desktop's
// default handler opens it, or its folder is shown with it selected. The desktop may take its
// time, so this runs beside the loop; whether it manages is its own affair, as with any opened
// file. Each button acts only where the notice offers it.
void hand_to_desktop(UINT button, const DownloadNoticeText& notice) {
  // Stays null for an unknown id and for a button that the notice does not offer; then nothing is
  // started.
  Result<void> (*service)(const std::string&) = nullptr;
  if (button == NOTICE_OPEN_ID && notice.offer_open) service = open_with_default_handler;
  if (button == NOTICE_SHOW_IN_FOLDER_ID && notice.offer_show_in_folder) service = show_in_folder;
  if (!service) return;
  // The thread owns a copy of the path and touches neither the window nor the notice, so both may
  // change or go while it runs. Its result is dropped.
  std::thread([service, file = notice.file] { (void)service(file); }).detach();
}

// The window class of every shell window, registered once with the executable's icon group.
bool register_window_class(WNDPROC procedure) {
  // The lambda runs on the first call only. Later calls get that first result, a failure included,
  // and their `procedure` is not looked at.
  static const bool registered = [procedure] {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour index plus one in place of a real brush here.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    window_class.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(APP_ICON_GROUP_ID), IMAGE_ICON,
                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(APP_ICON_GROUP_ID), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

RECT work_area_of(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  return info.rcWork;
}

DWORD style_of(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD ex_style_of(HWND window) {
  return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

}  // namespace

// Only copies the description; window_ stays null until WM_NCCREATE reaches window_procedure.
ShellWindow::ShellWindow(const WindowDescription& description, ShellWindowEvents events)
    : inner_size_(description.inner_size),
      min_inner_size_(description.min_inner_size),
      centered_(description.centered),
      events_(std::move(events)),
      title_(description.title) {}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(const WindowDescription& description,
                                                         WebViewSetup web_view,
                                                         ShellWindowEvents events) {
  if (!register_window_class(&ShellWindow::window_procedure))
    return Error{"cannot register the window class"};
  std::unique_ptr<ShellWindow> window(new ShellWindow(description, std::move(events)));

  // Without decorations the window has no title bar, but WS_THICKFRAME keeps it resizable.
  const DWORD style = description.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_THICKFRAME);
  // Created hidden on the primary monitor, so its DPI is known before the size is chosen.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const RECT work = work_area_of(monitor);
  // The object's address travels as the creation parameter, and WM_NCCREATE stores it, so window_
  // is set before this call returns. Messages during creation already reach the object, which must
  // therefore cope with a missing web view.
  HWND handle =
      CreateWindowExW(0, WINDOW_CLASS, to_wide(description.title).c_str(), style, work.left,
                      work.top, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (!handle) return Error{"cannot create the window"};

  const UINT dpi = GetDpiForWindow(handle);
  // The extended style is 0 as in the creation above, and false says that there is no menu bar
  // yet; set_menu_bar corrects the size later.
  const SIZE outer =
      outer_size_for_client(scale_to_dpi(description.inner_size, dpi), style, 0, false, dpi);
  RECT placed{work.left, work.top, work.left + outer.cx, work.top + outer.cy};
  if (description.centered)
    placed =
        centred_on(description.inner_size, description.min_inner_size, style, 0, false, dpi, work);
  SetWindowPos(handle, nullptr, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);

  web_view.parent = handle;
  auto host = create_web_view_host(web_view);
  if (!host) {
    // WM_NCDESTROY arrives within this call and clears window_, so the destructor will not destroy
    // the window again. It also calls events.destroyed, although the caller gets an error and no
    // window.
    DestroyWindow(handle);
    return host.error();
  }
  window->web_view_ = std::move(*host);
  // The WM_SIZE of the placement above came before there was a web view, so its bounds are set
  // here.
  window->fit_web_view();
  return window;
}

// Clearing the user data first sends the messages of DestroyWindow to the default procedure, so
// events_.destroyed is not called for a window that its owner deletes. The web view goes while its
// parent window still exists. With window_ already null there is nothing left to do.
ShellWindow::~ShellWindow() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    web_view_.reset();
    DestroyWindow(window_);
  }
}

void ShellWindow::set_menu_bar(HMENU menu) {
  // Measured before SetMenu, because the menu bar takes its height out of the client area.
  RECT client{};
  GetClientRect(window_, &client);
  SetMenu(window_, menu);
  const UINT dpi = GetDpiForWindow(window_);
  // A centred window goes back to the size of its description; the client size measured above
  // counts only for the other case.
  if (centered_) {
    // Placed again with the menu bar as part of the frame, on the work area it was placed on.
    const RECT placed =
        centred_on(inner_size_, min_inner_size_, style_of(window_), ex_style_of(window_), true, dpi,
                   work_area_of(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)));
    SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const SIZE outer = outer_size_for_client(SIZE{client.right, client.bottom}, style_of(window_),
                                           ex_style_of(window_), true, dpi);
  SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The taller window must stay on its work area.
  RECT placed{};
  GetWindowRect(window_, &placed);
  const RECT work = work_area_of(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
  // Moves up by the overhang, but not past the top of the work area. With a work area from 0 to
  // 1040 and a window from 100 to 1060, `up` is min(20, 100) = 20 and the window ends at 1040.
  // From 10 to 1060 it is min(20, 10) = 10, so the top edge stays reachable and 10 pixels still
  // hang over.
  if (placed.bottom > work.bottom && placed.top > work.top) {
    const LONG up = std::min(placed.bottom - work.bottom, placed.top - work.top);
    SetWindowPos(window_, nullptr, placed.left, placed.top - up, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// A client rectangle starts at 0,0, so right and bottom are its width and height. At a scale of
// 1.5, 1200 physical pixels give 800.
LogicalSize ShellWindow::logical_client_size() const {
  RECT client{};
  GetClientRect(window_, &client);
  const double scale = scale_of(GetDpiForWindow(window_));
  return LogicalSize{static_cast<int>(std::lround(client.right / scale)),
                     static_cast<int>(std::lround(client.bottom / scale))};
}

// Frame corner and client size are the same pair that place_as_popup works with, so one window's
// place can be passed as another's `keep_off`.
ScreenRectangle ShellWindow::logical_place() const {
  RECT outer{};
  GetWindowRect(window_, &outer);
  const double scale = scale_of(GetDpiForWindow(window_));
  const LogicalSize client = logical_client_size();
  return ScreenRectangle{static_cast<int>(std::lround(outer.left / scale)),
                         static_cast<int>(std::lround(outer.top / scale)), client.width,
                         client.height};
}

// Measures in physical pixels, decides in logical ones, and converts back for SetWindowPos.
// Monitor and DPI are those of the window's present position, so it must already be on the
// intended monitor.
void ShellWindow::place_as_popup(const ScreenRectangle& requested, LogicalSize fallback,
                                 const std::optional<ScreenRectangle>& keep_off) {
  const RECT work = work_area_of(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
  const UINT dpi = GetDpiForWindow(window_);
  const double scale = scale_of(dpi);
  const auto logical = [scale](LONG physical) {
    return static_cast<int>(std::lround(physical / scale));
  };
  // What the frame (borders, title bar, a menu bar) adds to the client area, so that the whole
  // window, not only its client area, stays on the work area.
  const SIZE framed = outer_size_for_client(SIZE{0, 0}, style_of(window_), ex_style_of(window_),
                                            GetMenu(window_) != nullptr, dpi);
  const LogicalSize frame{logical(framed.cx), logical(framed.cy)};
  const ScreenRectangle work_area{logical(work.left), logical(work.top),
                                  logical(work.right - work.left), logical(work.bottom - work.top)};
  ScreenRectangle placed = place_popup(requested, fallback, frame, work_area);
  // Runs second, on the place already fitted to the work area, and gets frame and work area again
  // to stay within them.
  if (keep_off) placed = keep_off_opener(placed, *keep_off, frame, work_area);
  // The frame is worked out anew from the scaled client size; adding the rounded logical `frame`
  // could leave the client area a pixel off.
  const SIZE outer = outer_size_for_client(
      scale_to_dpi(LogicalSize{placed.width, placed.height}, dpi), style_of(window_),
      ex_style_of(window_), GetMenu(window_) != nullptr, dpi);
  SetWindowPos(window_, nullptr, static_cast<int>(std::lround(placed.x * scale)),
               static_cast<int>(std::lround(placed.y * scale)), outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window's own title is kept apart from what is displayed, so it can change during a foreign
// page and comes back afterwards.
void ShellWindow::set_title(const std::string& title) {
  title_ = title;
  show_title();
}

void ShellWindow::show_title() {
  const std::string shown = foreign_page_ ? foreign_page_title(title_, *foreign_page_) : title_;
  SetWindowTextW(window_, to_wide(shown).c_str());
}

// The controls are made for the first notice and then reused, hidden in between. A nullopt before
// any notice creates none.
void ShellWindow::show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice) {
  if (!foreign_text_ && notice) {
    foreign_text_ =
        notice_control(window_, L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0);
    foreign_back_ = notice_control(window_, L"BUTTON", to_wide(BACK_TO_ERP_LABEL).c_str(),
                                   BS_PUSHBUTTON | WS_TABSTOP, FOREIGN_PAGE_BACK_ID);
  }
  // Must be set before show_title, which reads it; likewise the controls are shown or hidden
  // before fit_web_view, which looks at their visible style.
  foreign_page_ = notice;
  if (foreign_text_) {
    SetWindowTextW(foreign_text_, notice ? to_wide(notice->message).c_str() : L"");
    for (HWND control : {foreign_text_, foreign_back_})
      ShowWindow(control, notice ? SW_SHOW : SW_HIDE);
  }
  show_title();
  fit_web_view();
}

void ShellWindow::show_download_notice(const DownloadNoticeText& notice) {
  if (!notice_text_) {
    notice_text_ =
        notice_control(window_, L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0);
    notice_open_ =
        notice_control(window_, L"BUTTON", L"Öffnen", BS_PUSHBUTTON | WS_TABSTOP, NOTICE_OPEN_ID);
    notice_show_in_folder_ = notice_control(window_, L"BUTTON", L"Im Ordner anzeigen",
                                            BS_PUSHBUTTON | WS_TABSTOP, NOTICE_SHOW_IN_FOLDER_ID);
    notice_close_ = notice_control(window_, L"BUTTON", L"Schließen", BS_PUSHBUTTON | WS_TABSTOP,
                                   NOTICE_CLOSE_ID);
  }
  // Kept because a click comes later: notice_button passes it on for the file and for what was
  // offered.
  notice_ = notice;
  SetWindowTextW(notice_text_, to_wide(notice.message).c_str());
  ShowWindow(notice_text_, SW_SHOW);
  ShowWindow(notice_open_, notice.offer_open ? SW_SHOW : SW_HIDE);
  ShowWindow(notice_show_in_folder_, notice.offer_show_in_folder ? SW_SHOW : SW_HIDE);
  ShowWindow(notice_close_, SW_SHOW);
  fit_web_view();
}

void ShellWindow::notice_button(UINT id) {
  if (id == FOREIGN_PAGE_BACK_ID) {
    if (web_view_) web_view_->return_to_start();
    return;
  }
  if (id == NOTICE_CLOSE_ID) {
    for (HWND control : {notice_text_, notice_open_, notice_show_in_folder_, notice_close_})
      ShowWindow(control, SW_HIDE);
    // With the text hidden the strip counts as absent, so the web view gets its height back.
    fit_web_view();
    return;
  }
  hand_to_desktop(id, notice_);
}

void ShellWindow::show_and_focus() {
  ShowWindow(window_, SW_SHOW);
  focus();
}

// SW_SHOW would leave a minimised window minimised.
void ShellWindow::show() { ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW); }

// SetFocus brings WM_SETFOCUS, whose handling passes the focus on to the web view. It works only
// on the thread that created the window.
void ShellWindow::focus() {
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
  SetFocus(window_);
}

// Posted, not sent, so this returns before the window is destroyed and the caller's ShellWindow is
// not deleted under it. The default handling of WM_CLOSE destroys the window.
void ShellWindow::close() { PostMessageW(window_, WM_CLOSE, 0, 0); }

LRESULT CALLBACK ShellWindow::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ShellWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ShellWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // No object is attached before WM_NCCREATE, which WM_GETMINMAXINFO precedes, nor after the
  // destructor or WM_NCDESTROY has cleared the pointer.
  if (!self) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    // The native window is gone: the shell may delete this object from the callback.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Must come before the callback: if that deletes the object, the destructor finds null and
    // leaves the dying window alone. After the callback `self` may dangle, so only the parameters
    // are used.
    self->window_ = nullptr;
    if (self->events_.destroyed) self->events_.destroyed();
    return DefWindowProcW(window, message, w, l);
  }
  return self->handle(message, w, l);
}

LRESULT ShellWindow::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_GETMINMAXINFO:
      keep_minimum_size(*reinterpret_cast<MINMAXINFO*>(l));
      return 0;
    case WM_SIZE:
      fit_web_view();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (web_view_) web_view_->window_moved();
      return DefWindowProcW(window_, message, w, l);
    case WM_SETFOCUS:
      // The window got the keyboard focus: at start-up, on activation (Alt+Tab, a click, the
      // default handling of WM_ACTIVATE), from the tray and from a later start's hand-over.
      // The focus belongs to the page, not to the frame around it.
      if (web_view_) web_view_->take_focus();
      return 0;
    // The system suggests a rectangle for the new DPI. The resulting WM_SIZE runs fit_web_view,
    // which scales the strips anew.
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_COMMAND:
      // Menu (0) or accelerator (1); of the controls, the download notice's buttons.
      if (HIWORD(w) <= 1 && l == 0 && events_.command) events_.command(LOWORD(w));
      // Here l is the control's handle, so a menu item with the same id cannot be taken for a
      // strip's button. The foreign page's button arrives here too.
      if (l != 0 && HIWORD(w) == BN_CLICKED) notice_button(LOWORD(w));
      return 0;
    case WM_DESTROY:
      // The web view is released while its parent window still exists. From here on web_view()
      // must not be called, as it dereferences this pointer.
      web_view_.reset();
      return 0;
    default:
      return DefWindowProcW(window_, message, w, l);
  }
}

void ShellWindow::keep_minimum_size(MINMAXINFO& limits) const {
  // One given dimension is enough to go on: a minimum of 800 by 0 limits the width to 800 plus the
  // frame and the height to the frame alone.
  if (min_inner_size_.width <= 0 && min_inner_size_.height <= 0) return;
  const UINT dpi = GetDpiForWindow(window_);
  // Style and menu are read each time, since set_menu_bar changes what the frame adds.
  const SIZE outer = outer_size_for_client(scale_to_dpi(min_inner_size_, dpi), style_of(window_),
                                           ex_style_of(window_), GetMenu(window_) != nullptr, dpi);
  limits.ptMinTrackSize.x = outer.cx;
  limits.ptMinTrackSize.y = outer.cy;
}

// The strips stack above the web view, the foreign page's first: each a text that takes what
// its buttons (from the right) leave.
void ShellWindow::fit_web_view() {
  RECT client{};
  GetClientRect(window_, &client);
  const UINT dpi = GetDpiForWindow(window_);
  // At one and a half times BASE_DPI a height of 36 becomes 54.
  const auto px = [dpi](int logical) { return MulDiv(logical, static_cast<int>(dpi), BASE_DPI); };
  const int height = px(NOTICE_HEIGHT);
  const int margin = px(NOTICE_MARGIN);
  const int button = px(NOTICE_BUTTON_WIDTH);
  // Buttons are placed from the right in list order, and hidden ones take no room. Unscaled, in a
  // client 1000 wide, three buttons start at 844, 688 and 532, and the text gets 520 from x = 6.
  const auto strip = [&](HWND text, std::initializer_list<HWND> buttons) {
    if (!shown(text)) return;
    const int top = static_cast<int>(client.top);
    int right = client.right - margin;
    for (HWND control : buttons) {
      if (!shown(control)) continue;
      MoveWindow(control, right - button, top + margin, button, height - 2 * margin, TRUE);
      right -= button + margin;
    }
    MoveWindow(text, margin, top + margin, std::max(0, right - margin), height - 2 * margin, TRUE);
    // Moves the top down for the next strip and the web view; the cap keeps the remaining height
    // from going negative in a very low window.
    client.top = std::min<LONG>(client.bottom, client.top + height);
  };
  strip(foreign_text_, {foreign_back_});
  strip(notice_text_, {notice_close_, notice_show_in_folder_, notice_open_});
  if (web_view_) web_view_->fit_to(client);
}

}  // namespace tarmel::platform::win32
