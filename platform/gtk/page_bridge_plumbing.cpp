#include "platform/gtk/page_bridge_plumbing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/posted_message_channel.h"
#include "platform/gtk/web_view_driver.h"
#include "platform/protocol_urls.h"
#include "platform/web_view/protocol_request.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char WEB_VIEW_RECORD_KEY[] = "tarmel-page-bridge-web-view";

using ProtocolHook = std::function<void(const WebViewContext&, ProtocolRequest, Responder)>;

Headers read_headers(SoupMessageHeaders* headers) {
  Headers out;
  if (!headers) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value);
  return out;
}

// The request's body, read from the engine's stream only when the page bridge asks for it, in
// pieces by GIO's asynchronous reads, so that the loop goes on between them. The pieces are
// read into place: room for the size the request announces is set aside before the first read,
// and the buffer is handed on as it is.
class StreamBody final : public UnreadBody {
 public:
  // Takes over the reference on `stream`; `announced` is the size the request announces (0:
  // none).
  StreamBody(GInputStream* stream, std::size_t announced)
      : stream_(stream), announced_(announced) {}
  ~StreamBody() override {
    if (stream_) g_object_unref(stream_);
  }
  StreamBody(const StreamBody&) = delete;
  StreamBody& operator=(const StreamBody&) = delete;

  void read(std::function<void(std::vector<std::uint8_t>, bool)> done) override {
    if (!stream_) return done({}, false);
    auto* reading = new Reading{stream_, {}, 0, std::move(done)};
    stream_ = nullptr;
    // One byte beyond the announced size, so that the read which finds the end needs no more.
    reading->body.resize(announced_ + 1);
    next_piece(reading);
  }

 private:
  // One read in progress; it owns the stream and ends with the last piece.
  struct Reading {
    GInputStream* stream;
    std::vector<std::uint8_t> body;  // the first `filled` bytes are read
    std::size_t filled;
    std::function<void(std::vector<std::uint8_t>, bool)> done;
  };
  static constexpr gsize PIECE_BYTES = 1024 * 1024;

  // Reads the next piece into place. The buffer grows by doubling when full, to no more than
  // one byte over the cap (that byte tells a body over it).
  static void next_piece(Reading* reading) {
    if (reading->filled == reading->body.size())
      reading->body.resize(
          std::min(std::max(reading->body.size() * 2, reading->filled + PIECE_BYTES),
                   MAX_PROTOCOL_BODY_BYTES + 1));
    const gsize size = std::min<gsize>(reading->body.size() - reading->filled, PIECE_BYTES);
    g_input_stream_read_async(reading->stream, reading->body.data() + reading->filled, size,
                              G_PRIORITY_DEFAULT, nullptr, on_piece, reading);
  }
  static void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reading = static_cast<Reading*>(data);
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (read < 0) return end(reading);  // unreadable: the request goes unanswered, and fails
    reading->filled += static_cast<std::size_t>(read);
    const bool too_large = body_too_large(reading->filled);
    if (read > 0 && !too_large) return next_piece(reading);
    // The stream's end, or a body over the cap: the body goes on, and the reading ends.
    if (too_large) {
      reading->body = {};
    } else {
      reading->body.resize(reading->filled);
    }
    reading->done(std::move(reading->body), too_large);
    end(reading);
  }
  static void end(Reading* reading) {
    g_object_unref(reading->stream);
    delete reading;
  }

  GInputStream* stream_;
  std::size_t announced_;
};

ProtocolRequest read_request(WebKitURISchemeRequest* request) {
  ProtocolRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  out.headers = read_headers(webkit_uri_scheme_request_get_http_headers(request));
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request))
    out.unread_body = std::make_shared<StreamBody>(body, announced_body_size(out.headers));
  return out;
}

void finish_with(WebKitURISchemeRequest* request, ProtocolResponse response) {
  // The engine reads the answer's own buffer, which lives as long as the bytes that wrap it.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(reply, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One pending request: answered once, on the loop thread, whichever thread answers. A
// request that the hook drops without answering (a call with a wrong invoke key) fails as a
// load error, so the engine does not hold it open for ever.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingRequest() {
    if (!answered_.exchange(true)) {
      post(request_, std::nullopt);
    } else {
      g_object_unref(request_);
    }
  }
  void answer(ProtocolResponse response) {
    if (answered_.exchange(true)) return;
    post(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_)), std::move(response));
  }

 private:
  struct Delivery {
    WebKitURISchemeRequest* request;
    std::optional<ProtocolResponse> response;  // none: fail the load
  };
  // Takes over the reference on `request`.
  static void post(WebKitURISchemeRequest* request, std::optional<ProtocolResponse> response) {
    auto* delivery = new Delivery{request, std::move(response)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
          if (d->response) {
            finish_with(d->request, std::move(*d->response));
          } else {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED,
                                                "the request was not answered");
            webkit_uri_scheme_request_finish_error(d->request, error);
            g_error_free(error);
          }
          g_object_unref(d->request);
          return G_SOURCE_REMOVE;
        },
        delivery);
  }
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

void on_protocol_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* hook = static_cast<const ProtocolHook*>(data);
  WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
  auto pending = std::make_shared<PendingRequest>(request);
  Responder responder = [pending](ProtocolResponse response) {
    pending->answer(std::move(response));
  };
  (*hook)(web_view_context(web_view), read_request(request), std::move(responder));
}

void register_scheme(WebKitWebContext* context, std::string_view scheme, const ProtocolHook* hook) {
  std::string name(scheme);
  webkit_web_context_register_uri_scheme(context, name.c_str(), on_protocol_request,
                                         const_cast<ProtocolHook*>(hook), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  if (WebViewController* controller = controller_of(web_view))
    controller->document_committed(uri ? uri : "");
}

// A message that the shell's web process extension forwarded, tagged with what the engine says
// about the posting document.
gboolean on_user_message(WebKitWebView* web_view, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), POSTED_MESSAGE_NAME) != 0) return FALSE;
  WebViewController* controller = controller_of(web_view);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!controller || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(POSTED_MESSAGE_FORMAT)))
    return TRUE;
  const char* url = nullptr;
  const char* origin = nullptr;
  gboolean top_frame = FALSE;
  gboolean committed = FALSE;
  GVariant* posted = nullptr;
  g_variant_get(parameters, "(&s&sbb@s)", &url, &origin, &top_frame, &committed, &posted);
  // The text's size is known here without reading it: a message over the cap is refused before
  // it is copied.
  gsize length = 0;
  const char* text = g_variant_get_string(posted, &length);
  if (controller->posted_message_fits(length)) {
    PostingDocument document{url, top_frame != FALSE, committed != FALSE};
    document.origin = origin;
    controller->posted_message(std::move(document), std::string(text, length));
  }
  g_variant_unref(posted);
  return TRUE;
}

// Every navigation of a frame of the web view (new windows included) is the controller's to
// allow. The engine does not say whether a frame or the top-level document navigates.
gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebViewController* controller = controller_of(web_view);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!controller || !uri) return FALSE;
  if (controller->navigation_may_start(
          {uri, true, webkit_navigation_action_is_user_gesture(action) != FALSE}))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void register_protocols(WebKitWebContext* context, const WebViewHooks* hooks) {
  if (hooks->ipc_request) register_scheme(context, IPC_PROTOCOL, &hooks->ipc_request);
  if (hooks->asset_request) register_scheme(context, ASSET_PROTOCOL, &hooks->asset_request);
}

void detach_page_bridge(WebKitWebView* web_view) {
  if (WebViewController* controller = controller_of(web_view)) controller->closed();
}

void load_own_uri(WebKitWebView* web_view, const char* uri) {
  if (WebViewController* controller = controller_of(web_view)) controller->load_own(uri);
}

void attach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks) {
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (!hooks) return;
  if (hooks->posted_message)
    g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  WebViewController* controller = controller_of(web_view);
  if (hooks->scripts && controller) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view);
    for (const UserScript& script : hooks->scripts(controller->context()))
      add_script(manager, script.source);
  }
}

WebViewContext web_view_context(WebKitWebView* web_view) {
  const WebViewController* controller = controller_of(web_view);
  return controller ? controller->context() : WebViewContext{};
}

}  // namespace tarmel::platform::gtk
