// The per-document id of the top-level document a web view shows. The runtime names the
// document that posted a message only by its URL, which an earlier document at the same address
// shares; the page bridge's transport gives every document an id of its own, which the shell
// reads from the shown document to tell the two apart.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// Evaluates `id_script` (WebViewHooks::document_id_script) in the top-level document that
// `web_view` shows and hands its id to `done`, later, on the loop thread; an empty id when the
// document has none or the script could not run (document_id_of_script_result).
void read_shown_document_id(ICoreWebView2* web_view, const std::string& id_script,
                            std::function<void(std::string id)> done);

}  // namespace tarmel::platform::win32
