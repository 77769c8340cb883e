// The web view inside one shell window, as the Win32 window shell drives it. The window
// owns its host from creation to WM_DESTROY; every call comes on the loop thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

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
};

// What a web view needs to come into being inside `parent`: the window's description (URL,
// user agent, private browsing), the hooks of the page bridge, the labels it carries, and
// the profile folder of non-private web views (empty: the engine's default location).
struct WebViewSetup {
  HWND parent = nullptr;
  const WindowDescription* description = nullptr;
  const WebViewHooks* hooks = nullptr;
  WebViewContext context;
  std::wstring profile_folder;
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
