/*
 * Runs the program's windows, menu, tray entry and message loop on one thread. A hidden loop
 * window receives the tray's events, the signal of a later start, the taskbar's return and the
 * wake-up for tasks that post_to_loop() queues from other threads. Open windows live in windows_
 * by label and in window_order_ by age, and the two must change together. Callbacks handed to a
 * window carry its label and look it up again, so one that comes after the window has closed finds
 * nothing. A destroyed window passes through window_destroyed(), which posts its deletion, its
 * close callbacks and the check that ends the loop after the last window.
 */
#include "platform/win32/win32_window_shell.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/web_view/display_text.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/popup_window.h"
#include "platform/win32/failure_notice.h"
#include "platform/win32/profile_folder.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_geometry.h"
#include "platform/window_creation_check.h"

namespace tarmel::platform::win32 {
namespace {

// Wakes the loop window to run the posted tasks.
constexpr UINT RUN_TASKS_MESSAGE = WM_APP + 2;

Error window_not_found(std::string_view label) {
  return Error{"window not found: " + std::string(label)};
}

// Positions are in virtual-screen coordinates and may be negative: a monitor left of the primary
// one with left -1920 and right 0 is reported at x = -1920 with width 1920.
Monitor monitor_from(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(handle, &info);
  // The monitor's own effective DPI (per-monitor aware process); LOGPIXELSX would give the
  // system DPI, the same for every monitor.
  UINT dpi_x = BASE_DPI;
  UINT dpi_y = BASE_DPI;
  // Only the horizontal value is used, as Windows reports the same effective DPI for both axes. It
  // is set back on failure so that the scale does not rest on what a failed call left behind.
  if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = BASE_DPI;
  const RECT& r = info.rcMonitor;
  return Monitor{to_utf8(info.szDevice), PhysicalPosition{r.left, r.top},
                 PhysicalSize{r.right - r.left, r.bottom - r.top}, scale_of(dpi_x)};
}

// `list` is the vector that monitors() passes through EnumDisplayMonitors; TRUE asks for the next
// monitor.
BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<Monitor>*>(list)->push_back(monitor_from(handle));
  return TRUE;
}

}  // namespace

// profile_folder_ is computed from settings_, not from the parameter, which has been moved from by
// then. settings_ must therefore be declared before profile_folder_ in the class.
Win32WindowShell::Win32WindowShell(ApplicationSettings settings)
    : settings_(std::move(settings)), profile_folder_(profile_folder(settings_.identifier)) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &Win32WindowShell::loop_window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = LOOP_WINDOW_CLASS;
  RegisterClassExW(&window_class);
  // A hidden top-level window, not a message-only one: only top-level windows receive the
  // TaskbarCreated broadcast. Its title lets a later start find this instance.
  const std::wstring title = instance_window_title(settings_.identifier);
  loop_window_ = CreateWindowExW(WS_EX_TOOLWINDOW, LOOP_WINDOW_CLASS, title.c_str(), WS_POPUP, 0, 0,
                                 0, 0, nullptr, nullptr, instance, this);
  // Registered names give the same message number in every process of the session, which is how
  // the broadcast of the taskbar can be recognised here.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  later_start_ = later_start_message(settings_.identifier);
}

// The tray entry was created on the loop window, so it is removed while that window still exists.
Win32WindowShell::~Win32WindowShell() {
  tray_.reset();
  windows_.clear();
  if (loop_window_) DestroyWindow(loop_window_);
}

void Win32WindowShell::on_later_start(std::function<void()> handler) {
  later_start_handler_ = std::move(handler);
}

void Win32WindowShell::set_web_view_hooks(WebViewHooks hooks) {
  web_view_hooks_ = std::move(hooks);
}

int Win32WindowShell::run_loop() {
  MSG message{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop for
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A keystroke that became a menu command must not reach the focused control as well.
    if (translate_accelerator(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The tray entry leaves the notification area with the loop.
  tray_.reset();
  // WM_QUIT carries the code given to PostQuitMessage, so quit(3) makes this return 3.
  return static_cast<int>(message.wParam);
}

void Win32WindowShell::close_every_window() {
  // Each ShellWindow closes its web view, then destroys its native window.
  window_order_.clear();
  windows_.clear();
  // The order is empty by now, so this clears the owner and no notice is attached to a destroyed
  // window.
  oldest_window_owns_failure_notices();
}

// Has to run after every change to window_order_, otherwise notices could keep the handle of a
// closed window as their owner.
void Win32WindowShell::oldest_window_owns_failure_notices() const {
  const ShellWindow* oldest = window_order_.empty() ? nullptr : find(window_order_.front());
  set_failure_notice_owner(oldest ? oldest->handle() : nullptr);
}

// Keyboard messages usually name a child window, such as one inside the web view, so the top-level
// ancestor is compared with the shell's windows. The command is then sent to that ancestor, whose
// menu it belongs to. Messages without a window, and those of windows the shell does not own, are
// left alone.
bool Win32WindowShell::translate_accelerator(MSG& message) {
  if (!app_menu_ || !app_menu_->accelerators() || !message.hwnd) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  for (const auto& [label, open] : windows_) {
    if (open.window->handle() == root)
      return TranslateAcceleratorW(root, app_menu_->accelerators(), &message) != 0;
  }
  return false;
}

LRESULT CALLBACK Win32WindowShell::loop_window_procedure(HWND window, UINT message, WPARAM w,
                                                         LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    // Stores the shell pointer passed to CreateWindowExW. Messages before this one find no pointer
    // and get default handling; so does WM_NCCREATE itself, whose default handling sets the
    // window's title and lets the creation continue.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32WindowShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message != WM_NCCREATE) return self->handle_loop_message(message, w, l);
  return DefWindowProcW(window, message, w, l);
}

LRESULT Win32WindowShell::handle_loop_message(UINT message, WPARAM w, LPARAM l) {
  if (message == RUN_TASKS_MESSAGE) {
    run_posted_tasks();
    return 0;
  }
  if (message == TRAY_CALLBACK_MESSAGE) {
    // Version 4: the event in the low word of lParam, the entry's id in the high word.
    auto event = tray_event_of(LOWORD(l));
    // Events that tray_event_of() does not map are dropped, as are those that come before a
    // handler is set.
    if (event && tray_handler_) tray_handler_(*this, *event);
    return 0;
  }
  // A registration that failed leaves 0, which is also the number of WM_NULL; without the second
  // test, a WM_NULL would count as a later start.
  if (message == later_start_ && later_start_ != 0) {
    if (later_start_handler_) later_start_handler_();
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // The taskbar has been created anew and has lost its icons, so the entry must be added again.
    if (tray_) tray_->add_again();
    return 0;
  }
  return DefWindowProcW(loop_window_, message, w, l);
}

// The task is queued before the wake-up is posted, so the message cannot arrive ahead of its task.
// The lock is released first, which keeps the loop thread from waiting on it when it wakes.
void Win32WindowShell::post_to_loop(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(loop_window_, RUN_TASKS_MESSAGE, 0, 0);
}

// One wake-up empties the queue. After three quick posts, the first message may run all three
// tasks and the other two then find nothing. Tasks run in the order they were posted.
void Win32WindowShell::run_posted_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) return;
      // Taken out of the queue and run without the lock: a task may post others, and one that
      // enters a modal loop can have this function called again inside it without running twice.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void Win32WindowShell::quit(int code) {
  // PostQuitMessage acts on the calling thread's queue, so it runs as a task of the loop.
  post_to_loop([code] { PostQuitMessage(code); });
}

Result<void> Win32WindowShell::create_window(const WindowDescription& description) {
  // Checked before anything native exists, so a refused description leaves no window behind.
  if (auto refusal =
          check_window_creation(description.label, description.url, has_window(description.label));
      !refusal)
    return refusal;
  auto window = add_window(description, nullptr);
  if (!window) return window.error();
  if (app_menu_) {
    if (auto attached = attach_app_menu(**window); !attached) return attached;
  }
  // Held by label, not by pointer, since the window may close before present_held_windows() runs.
  if (holding_new_windows_)
    held_windows_.push_back(description.label);
  else
    (*window)->show_and_focus();
  return success();
}

// Shared by create_window() and open_popup(); a null `new_window` means an ordinary window. The
// label must be free: emplace() keeps an existing entry, while window_order_ would still gain a
// second one. Nothing is recorded when the creation fails.
Result<ShellWindow*> Win32WindowShell::add_window(const WindowDescription& description,
                                                  std::shared_ptr<NewWindowTarget> new_window) {
  // The callbacks below outlive the caller's description, so they capture a copy of the label.
  const std::string label = description.label;
  WebViewSetup web_view;
  web_view.description = &description;
  web_view.hooks = &web_view_hooks_;
  web_view.context.window_label = label;
  web_view.context.web_view_label = label;
  web_view.profile_folder = profile_folder_;
  web_view.erp_origin = settings_.erp_origin;
  web_view.post_to_loop = [this](std::function<void()> task) { post_to_loop(std::move(task)); };
  web_view.open_popup = [this, label](PopupRequest request) {
    open_popup(label, std::move(request));
  };
  // Only a page's new window follows its document's title and may be closed by its page.
  if (new_window) {
    web_view.new_window = std::move(new_window);
    // A pop-up is titled by its own document, cut for display.
    web_view.title_changed = [this, label](const std::string& title) {
      if (ShellWindow* window = find(label)) window->set_title(text_for_display(title));
    };
    web_view.close_requested = [this, label] {
      if (ShellWindow* window = find(label)) window->close();
    };
  }
  web_view.show_download_notice = [this, label](const DownloadNoticeText& notice) {
    if (ShellWindow* window = find(label)) window->show_download_notice(notice);
  };
  web_view.show_foreign_page_notice = [this,
                                       label](const std::optional<ForeignPageNotice>& notice) {
    if (ShellWindow* window = find(label)) window->show_foreign_page_notice(notice);
  };
  ShellWindowEvents events{[this](UINT command_id) { menu_command(command_id); },
                           [this, label] { window_destroyed(label); }};
  // The window enters windows_ only after this returns; a callback that fires during the creation
  // finds no window for its label and does nothing.
  auto window = ShellWindow::create(description, std::move(web_view), std::move(events));
  if (!window) return window.error();
  // Taken before the owning pointer moves into the map. The object itself does not move, so the
  // address stays valid.
  ShellWindow* created = window->get();
  windows_.emplace(label, OpenWindow{std::move(*window), {}});
  window_order_.push_back(label);
  oldest_window_owns_failure_notices();
  return created;
}

// A page's new window, admitted by its web view's controller: a window of the shell under a
// pop-up label of its own, without a menu bar, the opener's size unless the page asked for
// one, placed where the page asked on the work area. Its web view shares the opener's session
// and becomes the page's new window; until then the page's request waits.
void Win32WindowShell::open_popup(const std::string& opener_label, PopupRequest request) {
  ShellWindow* opener = find(opener_label);
  // The opener's window has gone: the request is refused with its target.
  if (!opener) return request.gone();
  WindowDescription description;
  description.label =
      popup_labels_.next([this](std::string_view label) { return has_window(label); });
  description.url = request.url;
  // Named by its own address until its document has a title (a blank window by the host of
  // its origin), never by the opener's title.
  description.title =
      text_for_display(popup_title("", request.url, request.origin, settings_.erp_origin));
  description.user_agent = request.user_agent;
  // The fallback size in logical units, so it carries over to a monitor with another scale.
  description.inner_size = opener->logical_client_size();
  description.private_browsing = request.private_browsing;
  auto window = add_window(description, request.target);
  if (!window) {
    std::fprintf(stderr, "tarmel: cannot open a page's new window: %s\n",
                 window.error().message.c_str());
    return request.gone();
  }
  // From here the callback belongs to the window and runs through window_destroyed(). The two
  // early returns above call it themselves, so each request reports its end at most once.
  windows_.at(description.label).on_gone.push_back(std::move(request.gone));
  // A pop-up of another origin than the ERP's keeps off its opener's place.
  std::optional<ScreenRectangle> keep_off;
  if (!is_erp_origin(request.origin, settings_.erp_origin)) keep_off = opener->logical_place();
  (*window)->place_as_popup(ScreenRectangle{request.x, request.y, request.width, request.height},
                            description.inner_size, keep_off);
  (*window)->show_and_focus();
}

// Affects create_window() only; a page's pop-up is shown at once even while windows are held.
void Win32WindowShell::hold_new_windows() { holding_new_windows_ = true; }

void Win32WindowShell::present_held_windows() {
  // Cleared before the loop: a window created while the others are being shown then appears
  // directly and does not grow the list being walked.
  holding_new_windows_ = false;
  for (const std::string& label : held_windows_)
    if (ShellWindow* window = find(label)) window->show_and_focus();
  held_windows_.clear();
}

// Called while the window's own procedure is still running, so everything that deletes the object
// or runs foreign code is posted for later. The label is free as soon as the entry is erased, and
// a close callback can open a new window under it.
void Win32WindowShell::window_destroyed(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // Saved before the entry that holds them is erased.
  std::vector<std::function<void()>> on_gone = std::move(found->second.on_gone);
  // The native window is already gone; the object is deleted after its window procedure
  // has returned.
  ShellWindow* gone = found->second.window.release();
  // The pointer was released above, so erasing the entry does not delete the window.
  windows_.erase(found);
  std::erase(window_order_, label);
  oldest_window_owns_failure_notices();
  post_to_loop([gone] { delete gone; });
  // Posted after the deletion and tasks run in order, so the callbacks start when the old object
  // is gone.
  post_to_loop([this, on_gone = std::move(on_gone)] {
    for (const auto& callback : on_gone) callback();
    // A close callback may have opened a window in place of the closed one.
    if (windows_.empty()) PostQuitMessage(0);
  });
}

// The pointer is borrowed and may dangle once the loop has run again; keep the label and look it
// up anew.
ShellWindow* Win32WindowShell::find(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.window.get();
}

Result<ShellWindow*> Win32WindowShell::find_or_error(std::string_view label) const {
  if (ShellWindow* window = find(label)) return window;
  return window_not_found(label);
}

bool Win32WindowShell::has_window(std::string_view label) const { return find(label) != nullptr; }

// Oldest first; a copy, so the caller may close windows while walking it.
std::vector<std::string> Win32WindowShell::window_labels() const { return window_order_; }

Result<void> Win32WindowShell::show_window(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->show();
  return success();
}

Result<void> Win32WindowShell::focus_window(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->focus();
  return success();
}

Result<void> Win32WindowShell::close_window(std::string_view label, std::function<void()> on_gone) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return window_not_found(label);
  // Added before close(), so it is in place however soon the window goes. An empty function is
  // left out, because calling one would throw.
  if (on_gone) found->second.on_gone.push_back(std::move(on_gone));
  found->second.window->close();
  return success();
}

Result<void> Win32WindowShell::navigate(std::string_view label, std::string_view url) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  return (*window)->web_view().navigate(url);
}

Result<void> Win32WindowShell::evaluate_script(std::string_view label, std::string_view script) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  return (*window)->web_view().evaluate_script(script);
}

// Reads everything from the native window at the time of the call; null when no window has the
// label.
std::optional<WindowState> Win32WindowShell::window_state(std::string_view label) const {
  ShellWindow* window = find(label);
  if (!window) return std::nullopt;
  HWND handle = window->handle();
  WindowState state;
  // Longer titles are cut to 511 characters and the terminator.
  wchar_t title[512] = {};
  GetWindowTextW(handle, title, static_cast<int>(std::size(title)));
  state.title = to_utf8(title);
  RECT outer{};
  GetWindowRect(handle, &outer);
  RECT client{};
  GetClientRect(handle, &client);
  // The client area's own origin is (0, 0), so converting it to screen coordinates gives the inner
  // position. For the same reason, the client rectangle's right and bottom are already its width
  // and height.
  POINT origin{0, 0};
  ClientToScreen(handle, &origin);
  state.inner_position = PhysicalPosition{origin.x, origin.y};
  state.outer_position = PhysicalPosition{outer.left, outer.top};
  state.inner_size = PhysicalSize{client.right, client.bottom};
  state.outer_size = PhysicalSize{outer.right - outer.left, outer.bottom - outer.top};
  state.scale_factor = scale_of(GetDpiForWindow(handle));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
  state.minimized = IsIconic(handle) != FALSE;
  state.maximized = IsZoomed(handle) != FALSE;
  state.focused = GetForegroundWindow() == handle;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A window with only a border would pass a
  // test for nonzero, so both must be set.
  state.decorated = (style & WS_CAPTION) == WS_CAPTION;
  state.resizable = (style & WS_THICKFRAME) != 0;
  state.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  state.minimizable = (style & WS_MINIMIZEBOX) != 0;
  state.visible = IsWindowVisible(handle) != FALSE;
  state.enabled = IsWindowEnabled(handle) != FALSE;
  state.always_on_top =
      (static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
  return state;
}

// The web view is reported as filling the client area, with its position relative to the window
// and not to the screen.
std::optional<WebViewState> Win32WindowShell::web_view_state(std::string_view label) const {
  ShellWindow* window = find(label);
  if (!window) return std::nullopt;
  RECT client{};
  GetClientRect(window->handle(), &client);
  return WebViewState{PhysicalPosition{0, 0}, PhysicalSize{client.right, client.bottom}};
}

std::vector<Monitor> Win32WindowShell::monitors() const {
  std::vector<Monitor> list;
  // The enumeration finishes before this returns, so passing the address of a local list is
  // enough.
  EnumDisplayMonitors(nullptr, nullptr, &collect_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::optional<Monitor> Win32WindowShell::primary_monitor() const {
  // The primary monitor has its top-left corner at (0, 0) in virtual-screen coordinates.
  return monitor_from(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::optional<Monitor> Win32WindowShell::monitor_of_window(std::string_view label) const {
  ShellWindow* window = find(label);
  if (!window) return std::nullopt;
  // Gives the closest monitor even when the window lies wholly off screen.
  return monitor_from(MonitorFromWindow(window->handle(), MONITOR_DEFAULTTONEAREST));
}

std::optional<PhysicalPosition> Win32WindowShell::cursor_position() const {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return PhysicalPosition{point.x, point.y};
}

Result<void> Win32WindowShell::toggle_maximize(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  HWND handle = (*window)->handle();
  // ShowWindow returns whether the window was visible before, not whether it succeeded, so its
  // result says nothing about failure.
  ShowWindow(handle, IsZoomed(handle) ? SW_RESTORE : SW_MAXIMIZE);
  return success();
}

// Success means only that the move was queued; the window may still close before it starts.
Result<void> Win32WindowShell::start_dragging(std::string_view label) {
  if (!find(label)) return window_not_found(label);
  // The move is a modal loop: it runs as a task of the loop, never inside the web view's event
  // handler that carried the page's call.
  post_to_loop([this, label = std::string(label)] {
    // The task owns a copy of the label, since the caller's view may be gone by now, and looks the
    // window up again.
    ShellWindow* window = find(label);
    if (!window) return;
    // Hands the pressed mouse button to the title bar, which then moves the window.
    ReleaseCapture();
    SendMessageW(window->handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
  });
  return success();
}

Result<void> Win32WindowShell::toggle_devtools(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  return (*window)->web_view().toggle_devtools();
}

// Gives the menu to the windows already open; create_window() attaches it to later ones. Stops at
// the first window that refuses it, and the windows before that one keep their new bar.
Result<void> Win32WindowShell::install_app_menu(const MenuBar& menu) {
  app_menu_ = std::make_unique<AppMenu>(menu);
  for (const std::string& label : window_order_) {
    if (auto attached = attach_app_menu(*find(label)); !attached) return attached;
  }
  return success();
}

// Needs app_menu_ to be set. Each window gets a bar of its own because a Win32 menu can belong to
// one window only.
Result<void> Win32WindowShell::attach_app_menu(ShellWindow& window) {
  auto bar = app_menu_->create_menu_bar();
  if (!bar) return bar.error();
  window.set_menu_bar(*bar);
  return success();
}

void Win32WindowShell::set_menu_event_handler(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
}

void Win32WindowShell::menu_command(UINT command_id) {
  // Handled before the checks below, so quitting works without a menu handler. This runs on the
  // loop thread, where PostQuitMessage can be called directly.
  if (command_id == QUIT_COMMAND_ID) {
    PostQuitMessage(0);
    return;
  }
  if (!app_menu_ || !menu_handler_) return;
  if (auto id = app_menu_->item_id(command_id)) {
    // The handler may change the menu's owner; it gets its own copy of the id.
    const std::string item(*id);
    menu_handler_(*this, item);
  }
}

Result<void> Win32WindowShell::create_tray_entry(const TrayDescription& description,
                                                 TrayEventHandler handler) {
  auto entry = TrayEntry::create(loop_window_, description.tooltip);
  // On failure, the previous entry and its handler stay in place.
  if (!entry) return entry.error();
  tray_ = std::move(*entry);
  tray_handler_ = std::move(handler);
  return success();
}

}  // namespace tarmel::platform::win32
