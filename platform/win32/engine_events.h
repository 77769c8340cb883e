// The runtime's events of one web view, handed to the web view's controller as plain values
// (platform/web_view/web_view_controller.h); what an event's handler must answer at once (a
// cancelled navigation) is answered from the controller's decision.
#pragma once

#include <functional>
#include <memory>

#include "platform/web_view/web_view_controller.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// The web view's controller, held for the length of one event's handling; null once the web
// view is closed.
using ControllerOf = std::function<std::shared_ptr<WebViewController>()>;

// Registers on `web_view` the handlers of its navigations (pages and frames), document commits,
// failed navigations, process failures and, when `posted_messages`, of the messages that its
// top-level documents post. Call on the loop thread before the first navigation.
// `browser_gone` runs first when the web view's browser process has exited: the runtime has
// closed the web view, and every call on it fails from then on.
void route_engine_events(ICoreWebView2* web_view, ControllerOf controller, bool posted_messages,
                         std::function<void()> browser_gone);

// Hands the zoom keys (Ctrl with plus, minus or 0) pressed in the page of `controller` to the
// web view's controller, and marks them handled, so the runtime does not zoom a second time.
// Ctrl with the mouse wheel stays the runtime's own (IsZoomControlEnabled): it climbs the same
// ladder, and the zoom keys start from whatever zoom it has left.
// The browser's keys (page_keys.h: find, reload, back, forward) go to the web view's controller
// too, which leaves them to the runtime's own find bar and keys (not marked handled), but on
// the shell's own pages, where it takes them (a reload key tries the page's address again) and
// they are marked handled.
void route_accelerator_keys(ICoreWebView2Controller* controller, ControllerOf decisions);

}  // namespace tarmel::platform::win32
