// Carries the page bridge's traffic between the web view and the platform-neutral hooks: the
// resource-request filter behind the "ipc" and asset hosts, the posted-message channel and the
// scripts run at the creation of every document.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/web_view_hooks.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// Runs a function on the loop thread; callable from any thread.
using PostToLoop = std::function<void(std::function<void()>)>;

// The address of the last navigation that the shell itself started in a web view; shared by the
// web view's host, which sets it, and the navigation guard, which lets that one navigation pass.
struct OwnNavigation {
  std::string url;
};

// Adds, in order, the host message function (`window.ipc.postMessage`, mapped to
// `window.chrome.webview.postMessage`) and the hooks' scripts, each for the top-level document
// only; filters the "ipc" and asset hosts to the hooks; hands top-frame messages to the hooks;
// refuses navigations of pages and frames to the shell's own hosts (only the shell's own
// navigation, `own_navigation`, may go there). `scripts_registered` runs once, later, on the
// loop thread: with S_OK when the web view has completed every script's registration (make the
// first navigation only then: a document created earlier runs without them), or with the
// error of the first registration that failed. `hooks` must outlive the web view.
void attach_page_bridge(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                        const WebViewHooks& hooks, const WebViewContext& context,
                        PostToLoop post_to_loop, std::shared_ptr<OwnNavigation> own_navigation,
                        std::function<void(HRESULT)> scripts_registered);

// The script that defines `window.ipc` in a top-level document.
std::string host_message_script();

// `script` run only when it is evaluated in a top-level document.
std::string top_level_only(const std::string& script);

}  // namespace tarmel::platform::win32
