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

// The labels of the web view and the document generation it shows now.
using CurrentContext = std::function<WebViewContext()>;

// Adds, in order, the host message function (`window.ipc.postMessage`, mapped to
// `window.chrome.webview.postMessage`) and the hooks' scripts for `labels`, each for the
// top-level document only. `scripts_registered` runs once, later, on the loop thread: with S_OK
// when the web view has completed every script's registration (make the first navigation only
// then: a document created earlier runs without them), or with the error of the first
// registration that failed. `hooks` must outlive the web view.
void register_page_scripts(ICoreWebView2* web_view, const WebViewHooks& hooks,
                           const WebViewContext& labels,
                           std::function<void(HRESULT)> scripts_registered);

// Filters the "ipc" and asset hosts to the hooks, from every document of the web view (its
// page, frames of any origin, dedicated workers), each request credited to `current` as it
// stands when the request arrives; a request of a service or shared worker that reaches it (see
// take_worker_requests) is credited to no web view (WebViewContext::worker). Every request the
// handler sees is answered, with an error status where it cannot be served: one left without a
// response would go on to the network. Before the first navigation; for a page's new window,
// after it was set as NewWindow and before its deferral completes.
void serve_page_requests(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                         const WebViewHooks& hooks, CurrentContext current,
                         PostToLoop post_to_loop);

// Adds the filters of service and shared workers' requests to the shell's hosts to a web view
// that serve_page_requests serves. The runtime raises a worker's request on every web view of
// the environment that filters it, so only one web view of an environment may take them.
// False when the web view refused them or its runtime has no source kinds.
bool take_worker_requests(ICoreWebView2* web_view, const WebViewHooks& hooks);

// The script that defines `window.ipc` in a top-level document.
std::string host_message_script();

// `script` run only when it is evaluated in a top-level document.
std::string top_level_only(const std::string& script);

}  // namespace tarmel::platform::win32
