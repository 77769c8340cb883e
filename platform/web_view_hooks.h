// What the window shell hands to the page bridge for every web view it creates, and what
// it carries back. Plain values only, so the bridge is tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarmel::platform {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest request body that the window shell reads from a page: enough for a call that
// carries 10 MB and more, small enough that no page can make the shell hold an unbounded one.
inline constexpr std::size_t MAX_PROTOCOL_BODY_BYTES = 64 * 1024 * 1024;

// A string that a page posts is held to the same bound: a longer one is refused unread, where
// it arrives from the engine when the back end can tell its size there, else by the page bridge.
inline bool posted_message_too_large(std::size_t bytes) { return bytes > MAX_PROTOCOL_BODY_BYTES; }
// What the shell says when it refuses such a message.
inline std::string posted_message_too_large_text() {
  return "a posted message larger than " + std::to_string(MAX_PROTOCOL_BODY_BYTES) +
         " bytes is refused unread";
}

// The body of a protocol request that the back end has not read yet. The page bridge asks for
// it only once the request has passed every check that needs no body, so that a request which
// fails them is answered without its body ever being read.
class UnreadBody {
 public:
  virtual ~UnreadBody() = default;
  // Reads the body without holding up the event loop, then calls `done` once, on the loop
  // thread, with the body; one longer than MAX_PROTOCOL_BODY_BYTES is not read further and
  // comes empty with `too_large` set. When the body cannot be read, `done` is dropped uncalled.
  // Called at most once.
  virtual void read(std::function<void(std::vector<std::uint8_t> body, bool too_large)> done) = 0;
};

// A request to one of the shell's custom protocols ("ipc", the asset protocol).
struct ProtocolRequest {
  std::string method;
  std::string url;  // the full request URL
  Headers headers;
  std::vector<std::uint8_t> body;
  // The page sent more than MAX_PROTOCOL_BODY_BYTES; `body` is then empty.
  bool body_too_large = false;
  // Set where the back end hands the body over unread (`body` is then empty): read on demand.
  std::shared_ptr<UnreadBody> unread_body;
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

// Identifies the web view a request or message comes from, and the document generation it
// belongs to.
struct WebViewContext {
  std::string window_label;
  std::string web_view_label;
  // Each committed top-frame load of a web view starts a new document generation; the numbers
  // are unique for the whole run, so no two documents of any web view share one. A call
  // carries the generation its document belongs to; 0 where no document is meant (scripts).
  std::uint64_t document_generation = 0;
  // A request of a service or shared worker: such a worker runs apart from every document and
  // window, so it carries no label (both are empty) and is credited by its own origin alone.
  bool worker = false;
};

// What the engine says about the document that posted a message, as it stood at the moment of
// the call. The page cannot influence these values: the back end takes them from the engine
// (WebKitGTK: the shell's web process extension tags each message with its frame; WebView2:
// the message's source and whether the top-level web view or a frame raised the event).
struct PostingDocument {
  std::string url;         // the posting document's URL
  bool top_frame = false;  // posted by the top-level document, not by a sub-frame
  bool committed = false;  // the document was still the one its frame showed
  // Where the engine names the posting document only by its URL (WebView2), `committed` cannot
  // tell it from an earlier document at the same address. The back end then reads, from the
  // document the web view shows, the per-document id that its bridge carries (the value of
  // WebViewHooks::document_id_script; empty when it has none), and the message counts as the
  // shown document's only when it names that id. Unset where `committed` is exact (WebKitGTK).
  std::optional<std::string> shown_document_id = std::nullopt;
  // The posting document's origin as the engine holds it, serialised ("null" when opaque), where
  // the back end can read it (WebKitGTK); unset elsewhere. A blank document ("about:blank") is
  // credited with it, as its URL names none: it took its origin from the document that made it.
  std::optional<std::string> origin = std::nullopt;
};

// Installed once on the window shell; applied to every web view it creates.
struct WebViewHooks {
  // The scripts to inject, in order, for a new web view.
  std::function<std::vector<UserScript>(const WebViewContext&)> scripts;
  // A request to the "ipc" protocol.
  std::function<void(const WebViewContext&, ProtocolRequest, Responder)> ipc_request;
  // A string that a document posted through window.ipc.postMessage, with what the engine says
  // about that document.
  std::function<void(const WebViewContext&, const PostingDocument&, std::string message)>
      posted_message;
  // An expression whose value, evaluated in a top-level document, is the per-document id that
  // the document's bridge carries (a string), or null/undefined where it has none.
  std::string document_id_script;
  // A top-frame load of the web view committed: `web_view.document_generation` is the new
  // document's generation. Answers and events for older documents must not reach the page.
  std::function<void(const WebViewContext& web_view)> document_committed;
  // The web view has gone with its window; a new window may take its label at once. Called
  // before that can happen: whatever is kept for the old web view must go with it.
  std::function<void(const WebViewContext& web_view)> web_view_closed;
  // A request to the shell's own asset protocol.
  std::function<void(const WebViewContext&, ProtocolRequest, Responder)> asset_request;
  // A text that every genuine call of the injected scripts carries (the bridge's invoke key,
  // which those scripts hold in the page's process already). Where the back end can look at a
  // posted message in the page's own process, it drops there a message of at least
  // UNKEYED_CHECK_FROM_BYTES that does not carry this text anywhere, with
  // UNKEYED_CALL_REFUSAL_LINE, and one over the size limit with the size refusal, so that a
  // flood of such messages never crosses to the shell's process. Empty: nothing is dropped
  // there. The bridge checks every call it gets in full.
  std::string call_mark;
};

// Smaller posted messages go to the bridge whole, whatever they hold: it answers a malformed one
// with its parser's text in the page's console.
inline constexpr std::size_t UNKEYED_CHECK_FROM_BYTES = 1024 * 1024;

// The line the shell writes for a page call without the right invoke key.
inline constexpr char UNKEYED_CALL_REFUSAL_LINE[] =
    "tarmel: refused a page call that carried a wrong invoke key\n";

}  // namespace tarmel::platform
