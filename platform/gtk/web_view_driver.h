// Each web view's link to its toolkit-free controller (platform/web_view_controller.h): the
// controller is kept with the web view, and what it asks of the back end is carried out on
// WebKitGTK here.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/web_view_controller.h"

namespace tarmel::platform::gtk {

// Shows a download's notice in the window of the web view that started it.
using DownloadNoticeSink = std::function<void(WebKitWebView*, const DownloadNoticeText&)>;

// Gives `web_view` its controller under `labels`; it lives as long as the web view. `hooks`
// (may be null: no page bridge) must outlive the web view.
void attach_web_view_controller(WebKitWebView* web_view, const WebViewContext& labels,
                                const WebViewHooks* hooks, const std::string& erp_origin,
                                WebViewRole role, DownloadNoticeSink notices);

// The controller of `web_view`; null for a web view that has none (or for null).
WebViewController* controller_of(WebKitWebView* web_view);

}  // namespace tarmel::platform::gtk
