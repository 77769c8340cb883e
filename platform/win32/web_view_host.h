// The web view inside one shell window, as the Win32 window shell drives it. The window
// owns its host from creation to WM_DESTROY; every call comes on the loop thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web_view/web_view_controller.h"
#include "platform/web_view_hooks.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;

  // Fits the web view to the window's client area, in physical pixels; called after every
  // size change of the window.
  virtual void fit_to(const RECT& client_area) = 0;

  // Starts a navigation of the web view to an absolute URL.
  virtual Result<void> navigate(std::string_view url) = 0;

  // Runs a script in the current page; its result is dropped.
  virtual Result<void> evaluate_script(std::string_view script) = 0;

  // Moves the keyboard focus into the page; when the web view does not exist yet, it takes the
  // focus as soon as it does. Called whenever the window gets the focus.
  virtual void take_focus() = 0;

  // The window (or an ancestor) moved on the screen; the web view places its pop-ups (drop-down
  // lists, dialogs) from the new position.
  virtual void window_moved() = 0;

  // Turns the developer tools on and opens them. Only the page bridge's admitted toggle command
  // reaches this (the same decision as on Linux); until then the web view keeps them off.
  virtual Result<void> toggle_devtools() = 0;

  // The way back from a foreign page: the web view loads its window's start page again
  // (WebViewController::return_to_start).
  virtual void return_to_start() = 0;
};

// The runtime's request for a page's new window, held until the pop-up's web view takes it (or
// it is refused when the pop-up cannot have one). Defined by the web view's engine.
struct NewWindowTarget;

// A page's new window that the web view's controller admitted: the window shell makes a pop-up
// window for it, whose web view then becomes the page's new window (the runtime shows in it what
// the page asked for, or lets the page write into a blank one).
struct PopupRequest {
  std::string url;  // what the page asked to show (empty or about:blank: a blank window)
  // Where and how large the page asked the window to be, in logical pixels (0: not asked).
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool private_browsing = false;  // the opener's: the pop-up shares its session
  std::string user_agent;
  // The origin of the window's first document (NewWindowAnswer::origin).
  std::string origin;
  std::shared_ptr<NewWindowTarget> target;
  // Tells the opener's controller that the pop-up has gone (or never came): its place among
  // the opener's pop-ups is free again. Called once.
  std::function<void()> gone;
};

// What a web view needs to come into being inside `parent`: the window's description (URL,
// user agent, private browsing), the hooks of the page bridge, the labels it carries, the
// persistent profile folder of the process's web views (empty: the engine's default location;
// a private web view keeps its data in memory) and the ERP's origin.
struct WebViewSetup {
  HWND parent = nullptr;
  const WindowDescription* description = nullptr;
  const WebViewHooks* hooks = nullptr;
  WebViewContext context;
  std::wstring profile_folder;
  std::string erp_origin;
  // Asks the window shell for a pop-up window for a page's new window.
  std::function<void(PopupRequest)> open_popup;
  // A pop-up's web view: the page's new window it becomes; it is not navigated by the shell.
  std::shared_ptr<NewWindowTarget> new_window;
  // A pop-up's document has a new title; its page called window.close().
  std::function<void(const std::string& title)> title_changed;
  std::function<void()> close_requested;
  // Shows a download's notice in the web view's window.
  std::function<void(const DownloadNoticeText&)> show_download_notice;
  // Shows or takes away the strip that says the window shows a foreign page.
  std::function<void(const std::optional<ForeignPageNotice>&)> show_foreign_page_notice;
  // Runs a task on the loop thread; callable from any thread (answers of the page bridge come
  // from worker threads).
  std::function<void(std::function<void()>)> post_to_loop;
};

// Exactly one implementation of the two functions below is linked into a build: the system's
// web view (engine_web_view.cpp) or the window-shell tests' child window
// (tests/win32/child_window_web_view/).

// Makes the web view's engine ready for the process; called once when the application object
// is built, before any window exists. Its error ends the start-up.
Result<void> prepare_web_views();

// Creates the web view of a new window.
Result<std::unique_ptr<WebViewHost>> create_web_view_host(const WebViewSetup& setup);

// Releases the engine of the process once every window is gone, after the loop.
void release_web_views();

}  // namespace tarmel::platform::win32
