// What the window shell hands to the page bridge for every web view it creates, and what
// it carries back. Plain values only, so the bridge is tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarmel::platform {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request to one of the shell's custom protocols ("ipc", the asset protocol).
struct ProtocolRequest {
  std::string method;
  std::string url;  // the full request URL
  Headers headers;
  std::vector<std::uint8_t> body;
};

struct ProtocolResponse {
  int status = 200;
  Headers headers;
  std::vector<std::uint8_t> body;
};

// Hands a response back to the web view. May be called once, from any thread.
using Responder = std::function<void(ProtocolResponse)>;

// A script run at the creation of every top-level document, before the page's own scripts.
struct UserScript {
  std::string source;
};

// Identifies the web view a request or message comes from.
struct WebViewContext {
  std::string window_label;
  std::string web_view_label;
};

// Installed once on the window shell; applied to every web view it creates.
struct WebViewHooks {
  // The scripts to inject, in order, for a new web view.
  std::function<std::vector<UserScript>(const WebViewContext&)> scripts;
  // A request to the "ipc" protocol.
  std::function<void(const WebViewContext&, ProtocolRequest, Responder)> ipc_request;
  // A string the page posted through window.ipc.postMessage, with the posting document's URL.
  std::function<void(const WebViewContext&, const std::string& document_url, std::string message)>
      posted_message;
  // A request to the shell's own asset protocol.
  std::function<void(const WebViewContext&, ProtocolRequest, Responder)> asset_request;
};

}  // namespace tarmel::platform
