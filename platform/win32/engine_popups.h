// Pages' new windows on the runtime: NewWindowRequested asks the web view's controller, and an
// admitted request waits (deferred) until the window shell's pop-up window has a web view of the
// opener's environment and profile, which then becomes the page's new window.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/engine_events.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/web_view_page_bridge.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

struct NewWindowTarget {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  // The runtime takes as the new window only a web view of the opener's environment, and the
  // pop-up shares the opener's session: its private profile (empty: the persistent one).
  ComPtr<ICoreWebView2Environment> environment;
  std::wstring private_profile;
  // The origin the new window's first document has from its opener, where it is a blank one
  // (NewWindowAnswer::origin); empty otherwise.
  std::string inherited_origin;
  // NewWindowAnswer::keeps_opener. A window that does not keep its opener is never adopted:
  // the request is declined (the asking page gets no window object) and the new web view opens
  // `url` itself, so the runtime never relates it to the asking page or gives it its name.
  bool keeps_opener = true;
  std::string url;
  bool adopted = false;
  bool completed = false;

  // `web_view` becomes the page's new window. The runtime documents that the scripts added to
  // run on document creation must have completed and the settings been made before, that the
  // web view must not have navigated, and that methods like add_WebResourceRequested "have to
  // be called after setting NewWindow": the request filters go in between this and complete().
  HRESULT adopt(ICoreWebView2* web_view);
  // The request is decided: the runtime loads the new window (or, never adopted, opens none).
  void complete();
  // Decided without adopting a web view: the runtime opens no window and the page's
  // window.open gives null.
  void decline();
  // Never adopted: the request is refused (window.open gives null); the deferral completes.
  ~NewWindowTarget();
};

// The opener's side of its pop-ups, as it stands when a page asks for one.
struct OpenerSession {
  ComPtr<ICoreWebView2Environment> environment;
  std::wstring private_profile;
  bool private_browsing = false;
  std::string user_agent;
};

// Registers on `web_view` the handler of its pages' new-window requests: refused ones are
// handled without a window; admitted ones go, deferred, to `open_popup` from the loop.
void route_new_windows(ICoreWebView2* web_view, ControllerOf controller,
                       std::function<OpenerSession()> session,
                       std::function<void(PopupRequest)> open_popup, PostToLoop post_to_loop);

// A pop-up's own events: its document's title (as its controller's popup_title names it), and
// window.close() of its page.
void route_popup_window_events(ICoreWebView2* web_view, ControllerOf controller,
                               std::function<void(const std::string&)> title_changed,
                               std::function<void()> close_requested);

}  // namespace tarmel::platform::win32
