#include "platform/gtk/page_bridge_plumbing.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/protocol_urls.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char WINDOW_LABEL_KEY[] = "tarmel-window-label";
constexpr char WEB_VIEW_LABEL_KEY[] = "tarmel-web-view-label";

// `window.ipc`: a frozen object whose postMessage hands a string to the shell.
std::string host_message_script() {
  std::string name = POSTED_MESSAGE_HANDLER;
  return "Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: function (s) "
         "{ window.webkit.messageHandlers." +
         name + ".postMessage(s); }}), writable: false, configurable: false, enumerable: false});";
}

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

std::vector<std::uint8_t> read_body(GInputStream* stream) {
  std::vector<std::uint8_t> body;
  if (!stream) return body;
  std::uint8_t buffer[16384];
  while (true) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), buffer, buffer + n);
  }
  return body;
}

ProtocolRequest read_request(WebKitURISchemeRequest* request) {
  ProtocolRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  out.headers = read_headers(webkit_uri_scheme_request_get_http_headers(request));
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  out.body = read_body(body);
  if (body) g_object_unref(body);
  return out;
}

void finish_with(WebKitURISchemeRequest* request, ProtocolResponse response) {
  auto* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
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

struct MessageRoute {
  const WebViewHooks* hooks;
  WebKitWebView* web_view;
};

// With the 4.1 API the signal carries a WebKitJavascriptResult that wraps the posted value.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto* route = static_cast<const MessageRoute*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  const char* uri = webkit_web_view_get_uri(route->web_view);
  route->hooks->posted_message(web_view_context(route->web_view), uri ? uri : "", text);
  g_free(text);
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

void attach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks,
                        const WebViewContext& context) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view);
  if (hooks->posted_message) {
    auto* route = new MessageRoute{hooks, web_view};
    std::string signal = std::string("script-message-received::") + POSTED_MESSAGE_HANDLER;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_script_message), route,
        [](gpointer data, GClosure*) { delete static_cast<MessageRoute*>(data); }, GConnectFlags{});
    webkit_user_content_manager_register_script_message_handler(manager, POSTED_MESSAGE_HANDLER);
    add_script(manager, host_message_script());
  }
  if (hooks->scripts) {
    for (const UserScript& script : hooks->scripts(context)) add_script(manager, script.source);
  }
}

WebViewContext web_view_context(WebKitWebView* web_view) {
  WebViewContext context;
  if (!web_view) return context;
  if (auto* label =
          static_cast<const char*>(g_object_get_data(G_OBJECT(web_view), WINDOW_LABEL_KEY)))
    context.window_label = label;
  if (auto* label =
          static_cast<const char*>(g_object_get_data(G_OBJECT(web_view), WEB_VIEW_LABEL_KEY)))
    context.web_view_label = label;
  return context;
}

void set_web_view_context(WebKitWebView* web_view, const WebViewContext& context) {
  g_object_set_data_full(G_OBJECT(web_view), WINDOW_LABEL_KEY,
                         g_strdup(context.window_label.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(web_view), WEB_VIEW_LABEL_KEY,
                         g_strdup(context.web_view_label.c_str()), g_free);
}

}  // namespace tarmel::platform::gtk
