// Crediting the messages that a web view's top-level document posts to the document that the
// web view shows. The engine names the posting document only by its URL, which an earlier
// document at the same address shares; the transport names it by its per-document id. So the
// id of the shown document is read from that document once per document generation, and each
// message is handed on, in arrival order, with it (PostingDocument::shown_document_id).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/web_view_hooks.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

class PostedMessageCrediting : public std::enable_shared_from_this<PostedMessageCrediting> {
 public:
  // `current` is the web view's labels and the generation it shows, kept up to date by the
  // caller; `hooks` must outlive this object.
  PostedMessageCrediting(const WebViewHooks& hooks, std::shared_ptr<const WebViewContext> current);

  // A message of the top-level document of `web_view`, as the engine described its document.
  // Call on the loop thread, from the web view's WebMessageReceived event.
  void received(ICoreWebView2* web_view, PostingDocument document, std::string text);

 private:
  struct Waiting {
    WebViewContext context;  // as it stood when the message arrived
    PostingDocument document;
    std::string text;
  };
  // Hands on every waiting message whose generation's shown id is known; asks the shown
  // document for its id when the first waiting one belongs to the generation shown now.
  void deliver_waiting(ICoreWebView2* web_view);
  void ask(ICoreWebView2* web_view);
  void answered(ICoreWebView2* web_view, std::uint64_t generation, std::string id);

  const WebViewHooks& hooks_;
  std::shared_ptr<const WebViewContext> current_;
  std::uint64_t known_generation_ = 0;
  std::optional<std::string> known_id_;  // the shown document's id in known_generation_
  bool asking_ = false;
  std::deque<Waiting> waiting_;
};

// The per-document id in the JSON result of the id script: a JSON string of lower-case hex
// digits; empty for any other result (null, undefined, another value).
std::string document_id_of_result(std::string_view result_json);

}  // namespace tarmel::platform::win32
