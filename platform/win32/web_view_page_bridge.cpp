#include "platform/win32/web_view_page_bridge.h"

#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/protocol_urls.h"
#include "platform/web_view/protocol_origin.h"
#include "platform/web_view/protocol_request.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

using ProtocolHook = std::function<void(const WebViewContext&, ProtocolRequest, Responder)>;

Headers read_headers(ICoreWebView2WebResourceRequest* request) {
  Headers out;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request->get_Headers(&headers)) || !headers) return out;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (FAILED(headers->GetIterator(&iterator)) || !iterator) return out;
  BOOL has_current = FALSE;
  while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)))
      out.emplace_back(take_co_string(name), take_co_string(value));
    BOOL has_next = FALSE;
    if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
  }
  return out;
}

// The request's body, read from the runtime's stream only when the page bridge asks for it
// (after every check that needs no body), a piece per turn of the loop, so that the loop goes on
// between pieces and a request that fails the checks is answered with its body never read. The
// stream is read on the thread that the runtime handed it over on, the loop's.
class StreamBody final : public UnreadBody {
 public:
  StreamBody(ComPtr<IStream> stream, PostToLoop post)
      : stream_(std::move(stream)), post_(std::move(post)) {}

  void read(std::function<void(std::vector<std::uint8_t>, bool)> done) override {
    auto reading = std::make_shared<Reading>();
    reading->stream = std::move(stream_);
    reading->post = post_;
    reading->done = std::move(done);
    next_piece(reading);
  }

 private:
  struct Reading {
    ComPtr<IStream> stream;
    PostToLoop post;
    ProtocolRequest collected;  // the body as read so far
    std::function<void(std::vector<std::uint8_t>, bool)> done;
  };
  static constexpr ULONG READ_BYTES = 64 * 1024;
  static constexpr std::size_t PIECE_BYTES = 1024 * 1024;

  static void next_piece(const std::shared_ptr<Reading>& reading) {
    reading->post([reading] {
      if (!reading->stream) return;
      std::vector<std::uint8_t> buffer(READ_BYTES);
      for (std::size_t piece = 0; piece < PIECE_BYTES; piece += READ_BYTES) {
        ULONG read = 0;
        const HRESULT result = reading->stream->Read(buffer.data(), READ_BYTES, &read);
        if (FAILED(result)) {
          // Unreadable: the call goes unanswered, and fails.
          reading->stream.Reset();
          reading->done = nullptr;
          return;
        }
        const bool more = read > 0 && append_body_chunk(reading->collected, buffer.data(), read) &&
                          result != S_FALSE;
        if (!more) {
          reading->stream.Reset();
          reading->done(std::move(reading->collected.body), reading->collected.body_too_large);
          return;
        }
      }
      next_piece(reading);
    });
  }

  ComPtr<IStream> stream_;
  PostToLoop post_;
};

ProtocolRequest read_request(ICoreWebView2WebResourceRequest* request, const PostToLoop& post) {
  ProtocolRequest out;
  LPWSTR method = nullptr;
  out.method = SUCCEEDED(request->get_Method(&method)) ? take_co_string(method) : "GET";
  LPWSTR uri = nullptr;
  if (SUCCEEDED(request->get_Uri(&uri))) out.url = take_co_string(uri);
  out.headers = read_headers(request);
  ComPtr<IStream> content;
  if (SUCCEEDED(request->get_Content(&content)) && content)
    out.unread_body = std::make_shared<StreamBody>(std::move(content), post);
  return out;
}

// Whether a service or shared worker made the request. DOCUMENT is the "main page including
// dedicated workers, iframes and main script for shared workers": those belong to the web view
// that raised the event. A runtime without the source kinds raises only documents' requests.
bool from_worker(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs2> with_kind;
  if (FAILED(args->QueryInterface(IID_PPV_ARGS(with_kind.GetAddressOf()))) || !with_kind)
    return false;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind =
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  if (FAILED(with_kind->get_RequestedSourceKind(&kind))) return false;
  return (kind & (COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER |
                  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER)) != 0;
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 404:
      return L"Not Found";
    case 405:
      return L"Method Not Allowed";
    case 413:
      return L"Content Too Large";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

// "Name: value" lines joined by CRLF, as CreateWebResourceResponse takes them.
std::wstring header_block(const Headers& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  return to_wide(block);
}

// The answer to a call that the bridge drops unanswered (a wrong invoke key), and to a request
// the shell cannot serve: a body the page's transport cannot decode, so the page treats the
// request as failed, as on a refused load, and no callback runs.
ProtocolResponse unanswered_response() {
  ProtocolResponse response;
  response.status = 500;
  response.headers = {{"Content-Type", "application/json"}};
  return response;
}

// Sets `response` as the answer to the request of `args`. A request the handler has seen and
// that leaves it (or its deferral) without a response goes on to the network, and the shell's
// host names resolve to this machine: an ipc call with its invoke key would reach whatever
// listens there. So where the runtime cannot make the response asked for, a bare 500 answers
// instead; only when it cannot make that either is the request left to the runtime (and said).
void put_answer(ICoreWebView2Environment* environment,
                ICoreWebView2WebResourceRequestedEventArgs* args,
                const ProtocolResponse& response) {
  ComPtr<IStream> body =
      adopt(SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> reply;
  const std::wstring headers = header_block(response.headers);
  HRESULT made = body ? environment->CreateWebResourceResponse(body.Get(), response.status,
                                                               reason_phrase(response.status),
                                                               headers.c_str(), &reply)
                      : E_OUTOFMEMORY;
  if (FAILED(made) || !reply)
    made = environment->CreateWebResourceResponse(nullptr, 500, reason_phrase(500), L"", &reply);
  if (SUCCEEDED(made) && reply) made = args->put_Response(reply.Get());
  if (FAILED(made) || !reply)
    std::fprintf(stderr,
                 "tarmel: the web view could not be given an answer to a request of the "
                 "shell's hosts (0x%08lx)\n",
                 static_cast<unsigned long>(made));
}

// One pending request: answered once, on the loop thread, whichever thread answers.
class PendingRequest {
 public:
  PendingRequest(ComPtr<ICoreWebView2Environment> environment,
                 ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
                 ComPtr<ICoreWebView2Deferral> deferral, PostToLoop post)
      : environment_(std::move(environment)),
        args_(std::move(args)),
        deferral_(std::move(deferral)),
        post_(std::move(post)) {}
  ~PendingRequest() {
    if (!answered_.exchange(true)) post(unanswered_response());
  }
  void answer(ProtocolResponse response) {
    if (answered_.exchange(true)) return;
    post(std::move(response));
  }

 private:
  void post(ProtocolResponse response) {
    post_([environment = environment_, args = args_, deferral = deferral_,
           response = std::move(response)]() {
      put_answer(environment.Get(), args.Get(), response);
      deferral->Complete();
    });
  }

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
  PostToLoop post_;
  std::atomic<bool> answered_{false};
};

// Which hook serves a request URL: the one whose protocol the URL is an address of, by exact
// origin; none for any other address.
const ProtocolHook* hook_for(const WebViewHooks& hooks, const std::string& request_url) {
  const auto protocol = own_protocol_of(request_url);
  if (hooks.ipc_request && protocol == IPC_PROTOCOL) return &hooks.ipc_request;
  if (hooks.asset_request && protocol == ASSET_PROTOCOL) return &hooks.asset_request;
  return nullptr;
}

// The registrations of one web view's scripts: `done` runs once, when the last one has
// completed (S_OK) or at the first that failed (its error).
struct ScriptRegistrations {
  std::size_t waiting = 1;  // held until every registration has been asked for
  std::function<void(HRESULT)> done;

  void completed(HRESULT result) {
    if (!done) return;
    if (FAILED(result)) {
      std::exchange(done, nullptr)(result);
      return;
    }
    if (--waiting == 0) std::exchange(done, nullptr)(S_OK);
  }
};

void add_script(ICoreWebView2* web_view, const std::string& source,
                const std::shared_ptr<ScriptRegistrations>& registrations) {
  std::wstring text = to_wide(top_level_only(source));
  ++registrations->waiting;
  // A script applies only to documents created after its registration has completed.
  HRESULT asked = web_view->AddScriptToExecuteOnDocumentCreated(
      text.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                        [registrations](HRESULT result, LPCWSTR) {
                          registrations->completed(result);
                          return S_OK;
                        })
                        .Get());
  if (FAILED(asked)) registrations->completed(asked);
}

// Raises the requests to the protocol's host that `kinds` names to the WebResourceRequested
// handler. The runtime's filter with request source kinds (ICoreWebView2_22) covers frames of
// other origins and workers; the older call, the only one of a runtime before it, covers the
// main frame and frames of its origin only (documents), and nothing of workers.
HRESULT filter_requests(ICoreWebView2* web_view, std::string_view protocol,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  std::wstring filter = to_wide(protocol_base_url(protocol) + "*");
  ComPtr<ICoreWebView2_22> with_source_kinds;
  HRESULT result = E_NOINTERFACE;
  if (SUCCEEDED(web_view->QueryInterface(IID_PPV_ARGS(with_source_kinds.GetAddressOf()))) &&
      with_source_kinds) {
    result = with_source_kinds->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kinds);
  } else if (kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) {
    result = web_view->AddWebResourceRequestedFilter(filter.c_str(),
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  } else {
    return result;  // such a runtime raises no worker's request at all
  }
  if (FAILED(result))
    std::fprintf(stderr, "tarmel: the web view refused the request filter for %s (0x%08lx)\n",
                 std::string(protocol).c_str(), static_cast<unsigned long>(result));
  return result;
}

// The protocols whose requests the hooks serve.
std::vector<std::string_view> served_protocols(const WebViewHooks& hooks) {
  std::vector<std::string_view> protocols;
  if (hooks.ipc_request) protocols.push_back(IPC_PROTOCOL);
  if (hooks.asset_request) protocols.push_back(ASSET_PROTOCOL);
  return protocols;
}

}  // namespace

std::string host_message_script() {
  // The message function is taken when the document is created, so a page that replaces
  // window.chrome.webview later cannot see what the shell's scripts post.
  return "(function () { 'use strict'; const webview = window.chrome && window.chrome.webview; "
         "if (!webview) return; const post = webview.postMessage.bind(webview); "
         "Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: function (s) "
         "{ post(s); }}), writable: false, configurable: false, enumerable: false}); })();";
}

std::string top_level_only(const std::string& script) {
  return "if (window.top === window) {\n" + script + "\n}";
}

void register_page_scripts(ICoreWebView2* web_view, const WebViewHooks& hooks,
                           const WebViewContext& labels,
                           std::function<void(HRESULT)> scripts_registered) {
  auto registrations = std::make_shared<ScriptRegistrations>();
  registrations->done = std::move(scripts_registered);
  if (hooks.posted_message) add_script(web_view, host_message_script(), registrations);
  if (hooks.scripts) {
    for (const UserScript& script : hooks.scripts(labels))
      add_script(web_view, script.source, registrations);
  }
  registrations->completed(S_OK);
}

void serve_page_requests(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                         const WebViewHooks& hooks, CurrentContext current,
                         PostToLoop post_to_loop) {
  const auto protocols = served_protocols(hooks);
  if (protocols.empty()) return;
  for (std::string_view protocol : protocols)
    filter_requests(web_view, protocol, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  ComPtr<ICoreWebView2Environment> env(environment);
  EventRegistrationToken token{};
  web_view->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [&hooks, current, env, post_to_loop](ICoreWebView2*,
                                               ICoreWebView2WebResourceRequestedEventArgs* args) {
            // Only the filters above raise this event, so every request here is one of the
            // shell's hosts: each is answered, an error status where it cannot be served.
            ComPtr<ICoreWebView2WebResourceRequest> request;
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&uri))) {
              put_answer(env.Get(), args, unanswered_response());
              return S_OK;
            }
            const ProtocolHook* hook = hook_for(hooks, take_co_string(uri));
            if (!hook) {
              put_answer(env.Get(), args, unanswered_response());
              return S_OK;
            }
            // The hooks answer later, from another thread: without a deferral the request
            // would be decided when this handler returns, so it is answered now.
            ComPtr<ICoreWebView2Deferral> deferral;
            if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
              put_answer(env.Get(), args, unanswered_response());
              return S_OK;
            }
            ProtocolRequest plain = read_request(request.Get(), post_to_loop);
            auto pending = std::make_shared<PendingRequest>(
                env, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>(args), deferral,
                post_to_loop);
            Responder responder = [pending](ProtocolResponse response) {
              pending->answer(std::move(response));
            };
            // A worker's request is no window's: it is credited by its origin alone.
            WebViewContext caller;
            if (from_worker(args))
              caller.worker = true;
            else
              caller = current();
            (*hook)(caller, std::move(plain), std::move(responder));
            return S_OK;
          })
          .Get(),
      &token);
}

bool take_worker_requests(ICoreWebView2* web_view, const WebViewHooks& hooks) {
  bool taken = false;
  for (std::string_view protocol : served_protocols(hooks))
    taken = SUCCEEDED(filter_requests(
                web_view, protocol,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER |
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER)) ||
            taken;
  return taken;
}

}  // namespace tarmel::platform::win32
