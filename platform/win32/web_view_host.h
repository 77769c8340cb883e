// The web view of one window: a controller of the process's environment that fills the
// window's client area, with the page bridge attached. Created asynchronously: requests that
// arrive before the web view exists are kept (the latest navigation) or refused (scripts).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/web_view_hooks.h"
#include "platform/win32/web_view_page_bridge.h"
#include "platform/win32/web_view_runtime.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

struct WebViewDescription {
  WebViewContext context;
  std::string url;         // first navigation, an absolute URL
  std::string user_agent;  // replaces the engine's user agent completely
  bool private_browsing = false;
};

class WebViewHost {
 public:
  // Starts creating the web view inside `parent`. `hooks` must outlive the host.
  WebViewHost(WebViewRuntime& runtime, HWND parent, WebViewDescription description,
              const WebViewHooks& hooks, PostToLoop post_to_loop);
  // Closes the web view (its controller) at once.
  ~WebViewHost();

  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Sizes the web view to the parent's client area; call when the window's size changes.
  void fit_to_parent();

  Result<void> navigate(std::string_view url);
  // Evaluates `script` in the current top-level document; the result is dropped.
  Result<void> evaluate_script(std::string_view script);
  // Gives the keyboard focus to the web view.
  void focus();

  // Shared with the web view's pending completion handlers, which outlive a closed host.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarmel::platform::win32
