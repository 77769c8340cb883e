// Each web view's link to its toolkit-free controller (platform/web_view/web_view_controller.h):
// the controller is kept with the web view, and what it asks of the back end is carried out on
// WebKitGTK here.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/web_view/web_view_controller.h"

namespace tarmel::platform::gtk {

// Shows a web view's notices in its window: how a download ended, and whether the window shows
// a foreign page (WebViewDriver::show_foreign_page_notice).
struct WindowNoticeSinks {
  std::function<void(WebKitWebView*, const DownloadNoticeText&)> download;
  std::function<void(WebKitWebView*, const std::optional<ForeignPageNotice>&)> foreign_page;
};

// Gives `web_view` its controller under `labels`; it lives as long as the web view. `hooks`
// (may be null: no page bridge) must outlive the web view.
void attach_web_view_controller(WebKitWebView* web_view, const WebViewContext& labels,
                                const WebViewHooks* hooks, const std::string& erp_origin,
                                WebViewRole role, WindowNoticeSinks notices);

// The controller of `web_view`; null for a web view that has none (or for null).
WebViewController* controller_of(WebKitWebView* web_view);

}  // namespace tarmel::platform::gtk
