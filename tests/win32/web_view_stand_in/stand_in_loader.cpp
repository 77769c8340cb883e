// A stand-in for the web view's loader DLL, for tests only (never shipped). It implements the
// environment, controller and web view interfaces of the SDK header as strictly as the SDK
// reference documents them (runtime_rules.h: thread, apartment, reference counts; below, each
// rule where it applies), records every request of the shell as one JSON line in the file
// named by STAND_IN_LOG (recording.h), and plays a fixed scenario on the main web view once it
// has navigated: "ipc" requests, posted messages from the shown document, from a foreign
// document and from a frame, navigations of the page and of a frame, then it closes every
// window. STAND_IN_SCENARIO asks for other scenarios (scenarios.h).
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generated_body_stream.h"
#include "platform/win32/com_text.h"
#include "platform/win32/wide_text.h"
#include "recording.h"
#include "runtime_rules.h"
#include "scenarios.h"
#include "support/glob.h"
#include "unimplemented_interfaces.h"

using stand_in::check_thread;
using stand_in::Fields;
using stand_in::json_text;
using stand_in::record;
using stand_in::scenario_active;
using tarmel::platform::win32::co_string;
using tarmel::platform::win32::ComPtr;
using tarmel::platform::win32::to_utf8;
using tarmel::platform::win32::to_wide;

namespace {

// ---- recording ------------------------------------------------------------------------------

std::string w(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// ---- COM basics ------------------------------------------------------------------------------

template <typename Base, typename Interface>
using Com = stand_in::RuntimeObject<Interface, Base>;

template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
  // The new object's one reference, taken over as it is (MinGW's ComPtr::Attach would add one).
  ComPtr<T> object;
  *object.GetAddressOf() = new T(std::forward<Args>(args)...);
  return object;
}

// Runs `step` on the loop thread after `milliseconds`, as the runtime calls its completion and
// event handlers: on the thread of the web view, from its message loop, after the call that
// started the work has returned (SDK threading model), never inside that call.
// The threading model also forbids running a message loop inside a handler (re-entrancy: a
// modal loop such as a message box or a window move started from a handler). A step that comes
// due while another step's handler still runs is recorded as that violation.
void later(UINT milliseconds, std::function<void()> step) {
  static std::map<UINT_PTR, std::function<void()>> steps;
  static int running = 0;
  UINT_PTR id = SetTimer(nullptr, 0, milliseconds, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto found = steps.find(timer);
    if (found == steps.end()) return;
    auto run = std::move(found->second);
    steps.erase(found);
    if (running > 0)
      record("violation", {{"rule", json_text("message loop run inside a web view handler")},
                           {"call", json_text("later")},
                           {"result", json_text("")}});
    ++running;
    run();
    --running;
  });
  steps[id] = std::move(step);
}

// ---- requests and responses ------------------------------------------------------------------

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

class HeadersIterator final : public Com<UnimplementedICoreWebView2HttpHeadersCollectionIterator,
                                         ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeadersIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (at_ >= headers_.size()) return E_INVALIDARG;
    *name = co_string(headers_[at_].first);
    *value = co_string(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  HeaderList headers_;
  std::size_t at_ = 0;
};

class RequestHeaders final
    : public Com<UnimplementedICoreWebView2HttpRequestHeaders, ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    *out = make<HeadersIterator>(headers_).Detach();
    return S_OK;
  }

 private:
  HeaderList headers_;
};

class Request final
    : public Com<UnimplementedICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring method, std::wstring uri, HeaderList headers, std::string body)
      : method_(std::move(method)),
        uri_(std::move(uri)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}
  // A request whose body is `content`, as the runtime hands it over: it may be no stream at all
  // (get_Content gives null for a request it has no body stream for).
  Request(std::wstring method, std::wstring uri, HeaderList headers, ComPtr<IStream> content)
      : method_(std::move(method)),
        uri_(std::move(uri)),
        headers_(std::move(headers)),
        content_(std::move(content)),
        has_content_stream_(true) {}
  const std::wstring& uri() const { return uri_; }
  const HeaderList& headers() const { return headers_; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_string(method_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (has_content_stream_) {
      *content = nullptr;
      return content_ ? content_.CopyTo(content) : S_OK;
    }
    *content = SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                 static_cast<UINT>(body_.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = make<RequestHeaders>(headers_).Detach();
    return S_OK;
  }

 private:
  std::wstring method_, uri_;
  HeaderList headers_;
  std::string body_;
  ComPtr<IStream> content_;
  bool has_content_stream_ = false;
};

class Response final
    : public Com<UnimplementedICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, std::wstring headers)
      : content_(content),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {}
  // The response as one JSON object: status, reason, header block, body text.
  std::string describe() const {
    std::string body;
    if (content_) {
      LARGE_INTEGER start{};
      content_->Seek(start, STREAM_SEEK_SET, nullptr);
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0)
        body.append(buffer, read);
    }
    return "{\"status\":" + std::to_string(status_) + ",\"reason\":" + json_text(to_utf8(reason_)) +
           ",\"headers\":" + json_text(to_utf8(headers_)) + ",\"body\":" + json_text(body) + "}";
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_, headers_;
};

class Deferral final : public Com<UnimplementedICoreWebView2Deferral, ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> on_complete) : on_complete_(std::move(on_complete)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (on_complete_) std::exchange(on_complete_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> on_complete_;
};

// The runtime's source kinds of a request (ICoreWebView2WebResourceRequestedEventArgs2, the
// same runtime as ICoreWebView2_22): a document (page or frame), a shared or a service worker.
class ResourceRequestedArgs final
    : public Com<UnimplementedICoreWebView2WebResourceRequestedEventArgs2,
                 ICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  ResourceRequestedArgs(ComPtr<Request> request,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind, bool with_kind)
      : request_(std::move(request)), kind_(kind), with_kind_(with_kind) {}
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return request_.CopyTo(request);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = static_cast<Response*>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    // Holds the arguments until the shell completes, as the runtime does.
    ComPtr<ResourceRequestedArgs> self(this);
    *deferral = make<Deferral>([self]() { self->answered(); }).Detach();
    deferred_ = true;
    return S_OK;
  }
  // After the handler ran: without a deferral the answer is due now.
  void handler_returned() {
    if (!deferred_) answered();
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) ||
           iid == __uuidof(ICoreWebView2WebResourceRequestedEventArgs) ||
           (with_kind_ && iid == __uuidof(ICoreWebView2WebResourceRequestedEventArgs2));
  }

 private:
  void answered() {
    record("resource_response", {{"response", response_ ? response_->describe() : "null"}});
  }
  ComPtr<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind_;
  bool with_kind_;
  ComPtr<Response> response_;
  bool deferred_ = false;
};

class MessageArgs final : public Com<UnimplementedICoreWebView2WebMessageReceivedEventArgs,
                                     ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring message)
      : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    *message = co_string(message_);
    return S_OK;
  }

 private:
  std::wstring source_, message_;
};

class ContentLoadingArgs final : public Com<UnimplementedICoreWebView2ContentLoadingEventArgs,
                                            ICoreWebView2ContentLoadingEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    *error_page = FALSE;
    return S_OK;
  }
};

class NavigationArgs final : public Com<UnimplementedICoreWebView2NavigationStartingEventArgs,
                                        ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

// ---- settings, web view, controller ----------------------------------------------------------

// The settings of one web view. Every put is recorded with the value the shell gave.
class Settings final : public Com<UnimplementedICoreWebView2Settings2, ICoreWebView2Settings2> {
 public:
  explicit Settings(int view) : view_(view) {}
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) override {
    STAND_IN_CHECK_THREAD();
    record("user_agent", {{"view", std::to_string(view_)}, {"value", json_text(w(user_agent))}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override {
    return put("IsScriptEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override {
    return put("IsWebMessageEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
    return put("AreDefaultScriptDialogsEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
    return put("IsStatusBarEnabled", value);
  }
  // "AreDevToolsEnabled: whether the user is able to use the context menu or keyboard shortcuts
  // to open the DevTools window"; TRUE by default.
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
    return put("AreDevToolsEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override {
    STAND_IN_CHECK_THREAD();
    *value = dev_tools_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
    return put("AreDefaultContextMenusEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override {
    return put("AreHostObjectsAllowed", value);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
    return put("IsZoomControlEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override {
    return put("IsBuiltInErrorPageEnabled", value);
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2Settings) ||
           iid == __uuidof(ICoreWebView2Settings2);
  }

 private:
  HRESULT put(const char* name, BOOL value) {
    STAND_IN_CHECK_THREAD();
    if (std::string(name) == "AreDevToolsEnabled") dev_tools_ = value;
    record("setting", {{"view", std::to_string(view_)},
                       {"name", json_text(name)},
                       {"value", value ? "true" : "false"}});
    return S_OK;
  }
  int view_;
  BOOL dev_tools_ = TRUE;
};

class ProcessFailedArgs final : public Com<UnimplementedICoreWebView2ProcessFailedEventArgs,
                                           ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    STAND_IN_CHECK_THREAD();
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NavigationCompletedArgs final
    : public Com<UnimplementedICoreWebView2NavigationCompletedEventArgs,
                 ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    STAND_IN_CHECK_THREAD();
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    STAND_IN_CHECK_THREAD();
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STAND_IN_CHECK_THREAD();
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class NewWindowArgs final : public Com<UnimplementedICoreWebView2NewWindowRequestedEventArgs,
                                       ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STAND_IN_CHECK_THREAD();
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STAND_IN_CHECK_THREAD();
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    STAND_IN_CHECK_THREAD();
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    STAND_IN_CHECK_THREAD();
    *user = TRUE;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
};

class WebView;
std::vector<WebView*> web_views;  // in creation order; the first is the main window's
std::vector<HWND> parents;
void start_scenario();
void close_every_window_after_the_message_box();
void raise_asked_failures(WebView& web_view);

// A handler list of one event: add_ returns a token, remove_ forgets the handler.
template <typename Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_INVALIDARG;
    token->value = ++last_;
    list_.emplace_back(token->value, ComPtr<Handler>(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // A copy: a handler may remove itself while the event is raised.
  std::vector<ComPtr<Handler>> current() const {
    std::vector<ComPtr<Handler>> out;
    for (const auto& entry : list_) out.push_back(entry.second);
    return out;
  }
  void clear() { list_.clear(); }

 private:
  INT64 last_ = 0;
  std::vector<std::pair<INT64, ComPtr<Handler>>> list_;
};

// The scenario "before-source-kinds" plays a runtime older than 1.0.2365.46, which has no
// ICoreWebView2_22 (and no source kinds on the request's arguments).
bool runtime_has_source_kinds() { return !scenario_active("before-source-kinds"); }

// Where a request comes from: its source kind and whether a frame of another origin than the
// top-level document made it.
struct RequestSource {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind =
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  bool other_origin_frame = false;
};

class WebView final : public Com<UnimplementedICoreWebView2_22, ICoreWebView2_22> {
 public:
  explicit WebView(int number) : number_(number), settings_(make<Settings>(number)) {}
  int number() const { return number_; }

  // Controller Close: "After running Close, all methods fail and event handlers stop running.
  // Specifically, the WebView releases the associated references to any associated event
  // handlers when Close is run." The stand-in fails them with ERROR_INVALID_STATE.
  void close() {
    closed_ = true;
    resource_handlers_.clear();
    message_handlers_.clear();
    navigation_handlers_.clear();
    content_loading_handlers_.clear();
    frame_navigation_handlers_.clear();
    process_failed_handlers_.clear();
    navigation_completed_handlers_.clear();
    new_window_handlers_.clear();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (HRESULT refused = usable("get_Settings"); FAILED(refused)) return refused;
    return settings_.CopyTo(settings);
  }
  // AddScriptToExecuteOnDocumentCreated "is applied asynchronously and you must wait for [the
  // completion] before you can be sure that the script is ready to execute on future
  // navigations": a navigation started before a registration completed creates its document
  // without that script. Each navigation records how many scripts were registered by then.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    if (HRESULT refused = usable("AddScriptToExecuteOnDocumentCreated"); FAILED(refused))
      return refused;
    const std::size_t index = scripts_.size();
    scripts_.push_back(Script{w(script), false});
    record("script", {{"view", std::to_string(number_)}, {"source", json_text(w(script))}});
    ComPtr<WebView> self(this);
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
    // The completion carries the registration's result: a failure HRESULT and no id when the
    // script was not added (scenario "script-registration-failed", the main web view's first).
    const bool fails = number_ == 1 && index == 0 && scenario_active("script-registration-failed");
    later(1, [self, handler, index, fails]() {
      if (fails) {
        record("script_registration_failed", {{"view", std::to_string(self->number_)}});
        if (handler) handler->Invoke(E_FAIL, nullptr);
        close_every_window_after_the_message_box();
        return;
      }
      self->scripts_[index].registered = true;
      std::wstring id = std::to_wstring(index + 1);
      if (handler) handler->Invoke(S_OK, id.c_str());
    });
    return S_OK;
  }
  // The deprecated filter: the runtime documents that it does not behave as expected for
  // iframes; it raises requests of the main frame and of frames of its origin only, and no
  // worker's requests (those need the source kinds of ICoreWebView2_22).
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (HRESULT refused = usable("AddWebResourceRequestedFilter"); FAILED(refused)) return refused;
    record("resource_filter", {{"view", std::to_string(number_)},
                               {"uri", json_text(w(uri))},
                               {"context", std::to_string(static_cast<int>(context))},
                               {"source_kinds", "null"}});
    filters_.push_back({uri ? uri : L"", context, std::nullopt});
    return S_OK;
  }
  // ICoreWebView2_22: a filter for the given request source kinds, frames of any origin
  // included; "to receive all raised events filters have to be added before main page
  // navigation".
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    record("resource_filter", {{"view", std::to_string(number_)},
                               {"uri", json_text(w(uri))},
                               {"context", std::to_string(static_cast<int>(context))},
                               {"source_kinds", std::to_string(static_cast<unsigned>(kinds))},
                               {"before_navigation", navigated_ ? "false" : "true"}});
    filters_.push_back({uri ? uri : L"", context, kinds});
    return S_OK;
  }
  // The shell never listens to frames' own objects (their messages are not the page's calls).
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*,
                                             EventRegistrationToken* token) override {
    record("frame_created_handler", {{"view", std::to_string(number_)}});
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_WebResourceRequested"); FAILED(refused)) return refused;
    return resource_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_WebMessageReceived"); FAILED(refused)) return refused;
    return message_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_NavigationStarting"); FAILED(refused)) return refused;
    return navigation_handlers_.add(handler, token);
  }
  // ContentLoading: raised when a new top-level document begins to load, before any of its
  // content (the scripts added with AddScriptToExecuteOnDocumentCreated included) runs.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_ContentLoading"); FAILED(refused)) return refused;
    return content_loading_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return content_loading_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                              EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_FrameNavigationStarting"); FAILED(refused)) return refused;
    return frame_navigation_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_ProcessFailed"); FAILED(refused)) return refused;
    return process_failed_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_NavigationCompleted"); FAILED(refused)) return refused;
    return navigation_completed_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_NewWindowRequested"); FAILED(refused)) return refused;
    return new_window_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return resource_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return message_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return navigation_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return frame_navigation_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return process_failed_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return navigation_completed_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return new_window_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (HRESULT refused = usable("Navigate"); FAILED(refused)) return refused;
    const std::wstring target = uri ? uri : L"";
    navigated_ = true;
    std::size_t registered = 0;
    for (const Script& script : scripts_) registered += script.registered ? 1 : 0;
    record("navigate", {{"view", std::to_string(number_)},
                        {"uri", json_text(w(uri))},
                        {"scripts_asked", std::to_string(scripts_.size())},
                        {"scripts_registered", std::to_string(registered)}});
    const UINT64 navigation = ++navigations_;
    // As the runtime does, the navigation is announced after Navigate has returned; it commits
    // unless a handler cancels it.
    ComPtr<WebView> self(this);
    later(1, [self, target, navigation]() {
      if (self->closed_ || self->raise_navigation(target, false)) return;
      self->commit_document(target);
      auto args = make<ContentLoadingArgs>();
      for (auto& handler : self->content_loading_handlers_.current())
        handler->Invoke(self.Get(), args.Get());
      const bool fails =
          self->number_ == 1 && navigation == 1 && scenario_active("navigation-failed");
      self->raise_navigation_completed(navigation, fails);
    });
    if (number_ == 1 && !scenario_started_) {
      scenario_started_ = true;
      if (!scenario_active("idle")) later(200, start_scenario);
      raise_asked_failures(*this);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (HRESULT refused = usable("get_Source"); FAILED(refused)) return refused;
    *uri = co_string(source_);
    return S_OK;
  }
  // The runtime runs the script in the top-level document it shows and hands its value, as
  // JSON, to the completion handler later; undefined and values JSON cannot carry arrive as
  // "null". The stand-in runs no JavaScript: it evaluates only a chain of property reads from
  // `window` against its model of the shown document's values (read_page_value), and answers
  // "null" for every other script (execute_script), as for a statement.
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    if (HRESULT refused = usable("ExecuteScript"); FAILED(refused)) return refused;
    std::wstring value = L"null";
    if (auto path = property_path(script ? script : L"")) {
      auto found = page_values_.find(*path);
      if (found != page_values_.end()) value = found->second;
      record("read_page_value", {{"view", std::to_string(number_)},
                                 {"path", json_text(to_utf8(*path))},
                                 {"value", json_text(to_utf8(value))}});
    } else {
      record("execute_script",
             {{"view", std::to_string(number_)}, {"source", json_text(w(script))}});
    }
    if (done) {
      ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler(done);
      later(1, [handler, value]() { handler->Invoke(S_OK, value.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    if (HRESULT refused = usable("OpenDevToolsWindow"); FAILED(refused)) return refused;
    record("open_dev_tools", {{"view", std::to_string(number_)}});
    return S_OK;
  }
  // The shown document's per-document id, as the shell's transport gives each document one
  // (a new one for every document that commits).
  const std::wstring& document_id() const { return document_id_; }
  const std::wstring& source() const { return source_; }

  std::vector<std::string> scripts() const {
    std::vector<std::string> sources;
    for (const Script& script : scripts_) sources.push_back(script.source);
    return sources;
  }

  // A request that the page, a frame or a worker sends. The runtime raises WebResourceRequested
  // only for a request that a filter covers; any other request goes to the network, which the
  // record names (with whether it carried the invoke key's header).
  void raise_resource_request(ComPtr<Request> request, RequestSource source = {}) {
    if (!covered(*request.Get(), source)) {
      bool with_key = false;
      for (const auto& [name, value] : request->headers())
        with_key = with_key || _wcsicmp(name.c_str(), L"Tarmel-Invoke-Key") == 0;
      record("request_left_machine", {{"view", std::to_string(number_)},
                                      {"uri", json_text(to_utf8(request->uri()))},
                                      {"with_invoke_key", with_key ? "true" : "false"}});
      return;
    }
    for (auto& handler : resource_handlers_.current()) {
      auto args = make<ResourceRequestedArgs>(request, source.kind, runtime_has_source_kinds());
      handler->Invoke(this, args.Get());
      args->handler_returned();
    }
  }
  // The page's own navigation to `uri`: announced to the handlers, then, unless one cancelled
  // it, the new document is the web view's source and its content starts loading.
  void page_navigates(const std::wstring& uri) {
    if (raise_navigation(uri, false)) return;
    commit_document(uri);
    auto args = make<ContentLoadingArgs>();
    for (auto& handler : content_loading_handlers_.current()) handler->Invoke(this, args.Get());
  }
  // Returns whether a handler cancelled the navigation.
  bool raise_navigation(const std::wstring& uri, bool frame) {
    auto args = make<NavigationArgs>(uri);
    for (auto& handler : (frame ? frame_navigation_handlers_ : navigation_handlers_).current())
      handler->Invoke(this, args.Get());
    record("navigation_starting", {{"view", std::to_string(number_)},
                                   {"uri", json_text(to_utf8(uri))},
                                   {"frame", frame ? "true" : "false"},
                                   {"cancelled", args->cancelled() ? "true" : "false"}});
    return args->cancelled();
  }
  void raise_message(const std::wstring& source, const std::wstring& message) {
    for (auto& handler : message_handlers_.current()) {
      auto args = make<MessageArgs>(source, message);
      handler->Invoke(this, args.Get());
    }
  }
  void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto handlers = process_failed_handlers_.current();
    record("process_failed", {{"view", std::to_string(number_)},
                              {"kind", std::to_string(static_cast<int>(kind))},
                              {"handlers", std::to_string(handlers.size())}});
    auto args = make<ProcessFailedArgs>(kind);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
  }
  void raise_navigation_completed(UINT64 navigation, bool failed) {
    auto handlers = navigation_completed_handlers_.current();
    record("navigation_completed", {{"view", std::to_string(number_)},
                                    {"navigation", std::to_string(navigation)},
                                    {"success", failed ? "false" : "true"},
                                    {"handlers", std::to_string(handlers.size())}});
    auto args =
        make<NavigationCompletedArgs>(navigation, !failed,
                                      failed ? COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED
                                             : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
  }
  void raise_new_window(const std::wstring& uri) {
    auto handlers = new_window_handlers_.current();
    auto args = make<NewWindowArgs>(uri);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
    record("new_window_requested", {{"view", std::to_string(number_)},
                                    {"uri", json_text(to_utf8(uri))},
                                    {"handlers", std::to_string(handlers.size())},
                                    {"handled", args->handled() ? "true" : "false"}});
  }

 protected:
  // The runtime of the pinned SDK has every web view interface up to ICoreWebView2_22; an
  // older one only the first.
  bool answers(REFIID iid) const override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2)) return true;
    if (!runtime_has_source_kinds()) return false;
    return iid == __uuidof(ICoreWebView2_2) || iid == __uuidof(ICoreWebView2_3) ||
           iid == __uuidof(ICoreWebView2_4) || iid == __uuidof(ICoreWebView2_5) ||
           iid == __uuidof(ICoreWebView2_6) || iid == __uuidof(ICoreWebView2_7) ||
           iid == __uuidof(ICoreWebView2_8) || iid == __uuidof(ICoreWebView2_9) ||
           iid == __uuidof(ICoreWebView2_10) || iid == __uuidof(ICoreWebView2_11) ||
           iid == __uuidof(ICoreWebView2_12) || iid == __uuidof(ICoreWebView2_13) ||
           iid == __uuidof(ICoreWebView2_14) || iid == __uuidof(ICoreWebView2_15) ||
           iid == __uuidof(ICoreWebView2_16) || iid == __uuidof(ICoreWebView2_17) ||
           iid == __uuidof(ICoreWebView2_18) || iid == __uuidof(ICoreWebView2_19) ||
           iid == __uuidof(ICoreWebView2_20) || iid == __uuidof(ICoreWebView2_21) ||
           iid == __uuidof(ICoreWebView2_22);
  }
  // Asking for a web view interface the runtime does not have is recorded, so a test can see
  // what the shell looked for.
  void asked_for(REFIID iid) override {
    wchar_t text[64];
    StringFromGUID2(iid, text, 64);
    record("web_view_interface_asked", {{"iid", json_text(to_utf8(text))}});
  }

 private:
  struct Script {
    std::string source;
    bool registered;  // its completed handler has been invoked
  };

  HRESULT usable(const char* call) {
    if (HRESULT refused = check_thread(call); FAILED(refused)) return refused;
    if (!closed_) return S_OK;
    record("violation", {{"rule", json_text("call after the controller was closed")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }

  // A new top-level document at `uri`: the web view's source, with values of its own.
  void commit_document(const std::wstring& uri) {
    static unsigned long long documents = 0;
    wchar_t id[17];
    std::swprintf(id, 17, L"%016llx", ++documents);
    source_ = uri;
    document_id_ = id;
    page_values_ = {{L"__TARMEL_INTERNALS__.__TARMEL_DOCUMENT_ID__", L"\"" + document_id_ + L"\""}};
  }
  // The property names that `script` reads from window, joined by ".", when it is nothing but
  // such a chain ("window['a']?.['b']", "window.a.b"); nothing otherwise.
  static std::optional<std::wstring> property_path(std::wstring script) {
    while (!script.empty() && iswspace(script.back())) script.pop_back();
    if (!script.empty() && script.back() == L';') script.pop_back();
    const std::wstring root = L"window";
    if (script.rfind(root, 0) != 0) return std::nullopt;
    std::wstring path;
    std::size_t at = root.size();
    while (at < script.size()) {
      if (script.compare(at, 2, L"?.") == 0) at += 2;
      std::wstring name;
      if (at < script.size() && script[at] == L'[') {
        if (at + 1 >= script.size() || (script[at + 1] != L'\'' && script[at + 1] != L'"'))
          return std::nullopt;
        const wchar_t quote = script[at + 1];
        const std::size_t end = script.find(quote, at + 2);
        if (end == std::wstring::npos || end + 1 >= script.size() || script[end + 1] != L']')
          return std::nullopt;
        name = script.substr(at + 2, end - at - 2);
        at = end + 2;
      } else {
        if (at < script.size() && script[at] == L'.') ++at;
        const std::size_t start = at;
        while (at < script.size() && (iswalnum(script[at]) || script[at] == L'_')) ++at;
        if (at == start) return std::nullopt;
        name = script.substr(start, at - start);
      }
      path += (path.empty() ? L"" : L".") + name;
    }
    if (path.empty()) return std::nullopt;
    return path;
  }

  struct Filter {
    std::wstring uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> kinds;  // none: deprecated
  };
  bool covered(Request& request, const RequestSource& source) const {
    for (const Filter& filter : filters_) {
      // The runtime matches the filter as a wildcard string over the request's URI: "*" any
      // run of characters ("?" one character, which no filter of the shell uses).
      if (!tarmel::glob_match(to_utf8(filter.uri), to_utf8(request.uri()))) continue;
      if (!filter.kinds) {
        if (source.kind == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT &&
            !source.other_origin_frame)
          return true;
        continue;
      }
      if ((static_cast<unsigned>(*filter.kinds) & static_cast<unsigned>(source.kind)) != 0)
        return true;
    }
    return false;
  }

  int number_;
  bool navigated_ = false;
  std::vector<Filter> filters_;
  ComPtr<Settings> settings_;
  std::wstring source_;
  std::wstring document_id_;
  std::map<std::wstring, std::wstring> page_values_;  // property path -> JSON value
  std::vector<Script> scripts_;
  UINT64 navigations_ = 0;
  bool closed_ = false;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_handlers_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_handlers_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_handlers_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_handlers_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_handlers_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_handlers_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_handlers_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_handlers_;
  bool scenario_started_ = false;
};

// Failures a test asked for (scenarios.h), raised on the main web view after its first
// navigation; the shell's handling of them is recorded, not judged here.
void raise_asked_failures(WebView& web_view) {
  ComPtr<WebView> view(&web_view);
  if (scenario_active("browser-process-failed"))
    later(100, [view]() {
      view->raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    });
  if (scenario_active("render-process-failed"))
    later(100, [view]() {
      view->raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    });
  if (scenario_active("new-window-requested"))
    later(100, [view]() { view->raise_new_window(L"https://example.org/neues-fenster"); });
}

class Controller final : public Com<UnimplementedICoreWebView2Controller, ICoreWebView2Controller> {
 public:
  explicit Controller(ComPtr<WebView> web_view) : web_view_(std::move(web_view)) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    if (HRESULT refused = usable("get_CoreWebView2"); FAILED(refused)) return refused;
    *web_view = ComPtr<ICoreWebView2>(web_view_.Get()).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (HRESULT refused = usable("put_Bounds"); FAILED(refused)) return refused;
    record("bounds", {{"view", std::to_string(web_view_->number())},
                      {"width", std::to_string(bounds.right - bounds.left)},
                      {"height", std::to_string(bounds.bottom - bounds.top)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return usable("put_IsVisible"); }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (HRESULT refused = usable("MoveFocus"); FAILED(refused)) return refused;
    record("move_focus", {{"view", std::to_string(web_view_->number())},
                          {"reason", std::to_string(static_cast<int>(reason))}});
    return S_OK;
  }
  // "Tells WebView that the main WebView parent (or any ancestor) HWND moved."
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (HRESULT refused = usable("NotifyParentWindowPositionChanged"); FAILED(refused))
      return refused;
    record("parent_moved", {{"view", std::to_string(web_view_->number())}});
    return S_OK;
  }
  // Close "closes the WebView and cleans up the underlying browser instance"; "after running
  // Close, all methods fail and event handlers stop running". Close itself may come again.
  HRESULT STDMETHODCALLTYPE Close() override {
    STAND_IN_CHECK_THREAD();
    if (closed_) return S_OK;
    closed_ = true;
    web_view_->close();
    record("controller_closed", {{"view", std::to_string(web_view_->number())}});
    return S_OK;
  }

 private:
  HRESULT usable(const char* call) {
    if (HRESULT refused = check_thread(call); FAILED(refused)) return refused;
    if (!closed_) return S_OK;
    record("violation", {{"rule", json_text("call after the controller was closed")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  ComPtr<WebView> web_view_;
  bool closed_ = false;
};

class ControllerOptions final
    : public Com<UnimplementedICoreWebView2ControllerOptions, ICoreWebView2ControllerOptions> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    STAND_IN_CHECK_THREAD();
    in_private = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
    STAND_IN_CHECK_THREAD();
    *value = in_private;
    return S_OK;
  }
  // "ProfileName ... is only allowed to contain the following ASCII characters. It has a
  // maximum length of 64 characters excluding the null-terminator": a-z, A-Z, 0-9 and
  // #@$()+-_~. and space, not ending with a period or a space. Anything else: E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override {
    STAND_IN_CHECK_THREAD();
    const std::wstring name = value ? value : L"";
    bool valid =
        name.size() <= 64 && (name.empty() || (name.back() != L'.' && name.back() != L' '));
    for (wchar_t c : name)
      valid = valid &&
              ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               std::wstring(L"#@$()+-_~. ").find(c) != std::wstring::npos);
    if (!valid) return E_INVALIDARG;
    profile_name = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override {
    STAND_IN_CHECK_THREAD();
    *value = co_string(profile_name);
    return S_OK;
  }
  BOOL in_private = FALSE;
  std::wstring profile_name;
};

class Environment final
    : public Com<UnimplementedICoreWebView2Environment10, ICoreWebView2Environment10> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STAND_IN_CHECK_THREAD();
    return create(parent, nullptr, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    STAND_IN_CHECK_THREAD();
    *options = make<ControllerOptions>().Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STAND_IN_CHECK_THREAD();
    return create(parent, options, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    STAND_IN_CHECK_THREAD();
    *response =
        make<Response>(content, status, reason ? reason : L"", headers ? headers : L"").Detach();
    return S_OK;
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2Environment) ||
           iid == __uuidof(ICoreWebView2Environment2) ||
           iid == __uuidof(ICoreWebView2Environment3) ||
           iid == __uuidof(ICoreWebView2Environment4) ||
           iid == __uuidof(ICoreWebView2Environment5) ||
           iid == __uuidof(ICoreWebView2Environment6) ||
           iid == __uuidof(ICoreWebView2Environment7) ||
           iid == __uuidof(ICoreWebView2Environment8) ||
           iid == __uuidof(ICoreWebView2Environment9) ||
           iid == __uuidof(ICoreWebView2Environment10);
  }

 private:
  HRESULT create(HWND parent, ICoreWebView2ControllerOptions* options,
                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    if (!done) return E_POINTER;
    BOOL in_private = FALSE;
    LPWSTR profile = nullptr;
    if (options) {
      options->get_IsInPrivateModeEnabled(&in_private);
      options->get_ProfileName(&profile);
    }
    const std::string profile_name = w(profile);
    CoTaskMemFree(profile);
    const int number = static_cast<int>(web_views.size()) + 1;
    parents.push_back(parent);
    const bool fails = number == 1 && scenario_active("controller-creation-failed");
    record("controller_requested", {{"view", std::to_string(number)},
                                    {"with_options", options ? "true" : "false"},
                                    {"in_private", in_private ? "true" : "false"},
                                    {"profile_name", json_text(profile_name)},
                                    {"parent_is_window", IsWindow(parent) ? "true" : "false"}});
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
    if (fails) {
      // The creation's completion carries its result: a failure HRESULT and no controller
      // (for example when the browser process cannot start the web view).
      web_views.push_back(nullptr);
      later(10, [handler]() {
        record("controller_creation_failed", {{"view", "1"}});
        handler->Invoke(E_FAIL, nullptr);
        close_every_window_after_the_message_box();
      });
      return S_OK;
    }
    auto web_view = make<WebView>(number);
    web_views.push_back(web_view.Get());
    auto controller = make<Controller>(web_view);
    later(10, [handler, controller]() { handler->Invoke(S_OK, controller.Get()); });
    return S_OK;
  }
};

// ---- the scenario ----------------------------------------------------------------------------

// The invoke key as the shell filled it into its transport script.
std::string invoke_key_of(const WebView& web_view) {
  const std::string marker = "const invokeKey = \"";
  for (const auto& script : web_view.scripts()) {
    auto at = script.find(marker);
    if (at == std::string::npos) continue;
    at += marker.size();
    return script.substr(at, script.find('"', at) - at);
  }
  return {};
}

std::wstring origin_of(const std::wstring& address) {
  auto scheme_end = address.find(L"://");
  if (scheme_end == std::wstring::npos) return address;
  auto path = address.find(L'/', scheme_end + 3);
  return path == std::wstring::npos ? address : address.substr(0, path);
}

void close_every_window() {
  record("closing_windows", {{"count", std::to_string(parents.size())}});
  for (HWND parent : parents)
    if (IsWindow(parent)) PostMessageW(parent, WM_CLOSE, 0, 0);
}

// Whether a dialog box (such as a message box) is open on the loop thread.
bool dialog_box_open() {
  bool open = false;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0)
          *reinterpret_cast<bool*>(found) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&open));
  return open;
}

// After a failure the shell reports to the person: every window is closed once the message box
// has been shown and dismissed (the test presses its OK), so the run ends as a person ends it. A
// shell that shows no box within 50 looks (about 10 s) has its windows closed all the same.
void close_every_window_after_the_message_box() {
  auto look = std::make_shared<std::function<void(int, bool)>>();
  *look = [look](int looks, bool seen) {
    later(200, [look, looks, seen]() {
      const bool open = dialog_box_open();
      if ((seen && !open) || (!seen && !open && looks >= 50)) {
        record("message_box_seen", {{"seen", seen ? "true" : "false"}});
        close_every_window();
        *look = nullptr;
        return;
      }
      (*look)(looks + 1, seen || open);
    });
  };
  (*look)(0, false);
}

// A second private window, from the same page: it must not share the first one's profile.
void open_second_private_window(WebView* main_view, const std::wstring& origin,
                                const std::wstring& key) {
  record("raise", {{"what", json_text("second_private_window")}});
  main_view->raise_resource_request(make<Request>(
      L"POST", L"http://ipc.localhost/open_impersonation_window",
      HeaderList{{L"Content-Type", L"application/json"},
                 {L"Origin", origin},
                 {L"Tarmel-Callback", L"31"},
                 {L"Tarmel-Error", L"32"},
                 {L"Tarmel-Invoke-Key", key}},
      std::string(
          R"({"url":"https://example.org/dritt","label":"dritt","title":"Drittfenster"})")));
}

void play_request_scenario();
void play_local_content_calls();
void play_opener_calls();

// A posted call as the transport sends it from a document: with that document's id in its
// options.
std::wstring with_document_id(const std::wstring& message, const std::wstring& id) {
  return message.substr(0, message.rfind(L'}')) + L",\"options\":{\"__TARMEL_DOCUMENT_ID__\":\"" +
         id + L"\"}}";
}

void start_scenario() {
  if (scenario_active("requests")) return play_request_scenario();
  if (scenario_active("local-content-calls")) return play_local_content_calls();
  if (scenario_active("opener-calls")) return play_opener_calls();
  WebView* main_view = web_views.front();
  const std::string key = invoke_key_of(*main_view);
  LPWSTR shown = nullptr;
  main_view->get_Source(&shown);
  const std::wstring document = shown ? shown : L"";
  CoTaskMemFree(shown);
  const std::wstring origin = origin_of(document);
  const std::wstring wkey = to_wide(key);

  // 1. A call over the "ipc" host from the ERP page: the program's own command.
  record("raise", {{"what", json_text("ipc_request")}});
  main_view->raise_resource_request(make<Request>(
      L"POST", L"http://ipc.localhost/open_impersonation_window",
      HeaderList{{L"Content-Type", L"application/json"},
                 {L"Origin", origin},
                 {L"Tarmel-Callback", L"11"},
                 {L"Tarmel-Error", L"12"},
                 {L"Tarmel-Invoke-Key", wkey}},
      std::string(
          R"({"url":"https://example.org/zweit","label":"zweit","title":"Zweitfenster"})")));

  later(300, [main_view, origin, wkey]() { open_second_private_window(main_view, origin, wkey); });

  // 2. Posted messages: from the shown ERP document, from a foreign document, from a frame.
  const std::wstring message =
      L"{\"cmd\":\"plugin:app|version\",\"callback\":21,\"error\":22,"
      L"\"payload\":{},\"__TARMEL_INVOKE_KEY__\":\"" +
      wkey + L"\"}";
  later(400, [main_view, document, message]() {
    record("raise", {{"what", json_text("message_from_shown_document")}});
    main_view->raise_message(document, with_document_id(message, main_view->document_id()));
  });
  later(800, [main_view, message]() {
    record("raise", {{"what", json_text("message_from_foreign_document")}});
    main_view->raise_message(L"https://fremd.example/seite", message);
  });
  // A frame's messages reach only the handlers registered on that frame's own object, which the
  // shell obtains through ICoreWebView2_4 (FrameCreated); the stand-in has none to deliver to.
  later(1200, []() { record("raise", {{"what", json_text("message_from_frame")}}); });
  // 3. Navigations that a page or a frame starts towards the shell's own hosts, and one elsewhere.
  later(1500, [main_view]() {
    record("raise", {{"what", json_text("page_navigations")}});
    main_view->raise_navigation(L"http://tarmel.localhost/", false);
    main_view->raise_navigation(L"http://ipc.localhost/open_impersonation_window", false);
    main_view->raise_navigation(L"http://tarmel.localhost/index.html", true);
    main_view->raise_navigation(L"https://example.org/elsewhere", false);
  });
  later(2000, close_every_window);
}

// ---- the request scenario (STAND_IN_SCENARIO=requests) --------------------------------------
// Requests to the "ipc" host in the forms the runtime documents, each raised after the shell
// answered the one before, then look-alike addresses of the shell's hosts.

// A POST to the "ipc" host carrying the bridge's headers; `origin` empty: no Origin header.
ComPtr<Request> ipc_call(const std::wstring& command, const std::wstring& origin,
                         const std::wstring& key, const std::wstring& content_type,
                         ComPtr<IStream> content) {
  HeaderList headers{{L"Content-Type", content_type},
                     {L"Tarmel-Callback", L"31"},
                     {L"Tarmel-Error", L"32"},
                     {L"Tarmel-Invoke-Key", key}};
  if (!origin.empty()) headers.emplace_back(L"Origin", origin);
  return make<Request>(L"POST", L"http://ipc.localhost/" + command, std::move(headers),
                       std::move(content));
}

ComPtr<IStream> text_stream(const std::string& text) {
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<UINT>(text.size())));
  return stream;
}

// A call as the transport posts it, with the invoke key.
std::wstring posted_call(const std::wstring& command, const std::wstring& key) {
  return L"{\"cmd\":\"" + command +
         L"\",\"callback\":41,\"error\":42,\"payload\":{},\"__TARMEL_INVOKE_KEY__\":\"" + key +
         L"\"}";
}

// Plays `steps` one after another, each recorded as a "raise" of its name, then closes every
// window. Each step is played a while after the one before has run (a step that keeps the loop
// busy does not make the next ones fall due together).
void play_steps(std::vector<std::pair<std::string, std::function<void()>>> steps) {
  using Steps = std::vector<std::pair<std::string, std::function<void()>>>;
  auto shared = std::make_shared<const Steps>(std::move(steps));
  auto play = std::make_shared<std::function<void(std::size_t)>>();
  *play = [shared, play](std::size_t next) {
    if (next == shared->size()) return later(400, close_every_window);
    later(400, [shared, play, next]() {
      record("raise", {{"what", json_text((*shared)[next].first)}});
      (*shared)[next].second();
      (*play)(next + 1);
    });
  };
  (*play)(0);
}

// A body larger than the shell's cap of 64 MiB by far.
constexpr std::uint64_t OVERSIZED_BODY_BYTES = 80ull * 1024 * 1024;

void play_request_scenario() {
  WebView* main_view = web_views.front();
  const std::wstring key = to_wide(invoke_key_of(*main_view));
  LPWSTR shown = nullptr;
  main_view->get_Source(&shown);
  const std::wstring document = shown ? shown : L"";
  CoTaskMemFree(shown);
  const std::wstring origin = origin_of(document);
  const std::wstring json = L"application/json";
  const std::wstring impersonation = L"open_impersonation_window";
  const std::string window = R"({"url":"https://example.org/ohne","label":"ohne","title":"Ohne"})";

  using Step = std::function<void()>;
  std::vector<std::pair<std::string, Step>> steps = {
      // Fetch sends a CORS preflight before a cross-origin request with custom headers: an
      // OPTIONS request without the custom headers' values, naming them instead.
      {"preflight",
       [=]() {
         main_view->raise_resource_request(make<Request>(
             L"OPTIONS", L"http://ipc.localhost/" + impersonation,
             HeaderList{{L"Origin", origin},
                        {L"Access-Control-Request-Method", L"POST"},
                        {L"Access-Control-Request-Headers",
                         L"content-type,tarmel-callback,tarmel-error,tarmel-invoke-key"}},
             ComPtr<IStream>()));
       }},
      // The runtime documents that an intercepted request may miss headers its network stack
      // adds later: Origin is one of them.
      {"call_without_origin",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, L"", key, json, text_stream(window)));
       }},
      {"worker_call_without_origin",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(L"plugin%3Aapp%7Cversion", L"", key, json, text_stream("{}")),
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER, false});
       }},
      // get_Content gives no stream for a request whose body the runtime does not hand over.
      {"call_without_body_stream",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, origin, key, json, ComPtr<IStream>()));
       }},
      {"oversized_body",
       [=]() {
         auto body = make<GeneratedBodyStream>(OVERSIZED_BODY_BYTES);
         main_view->raise_resource_request(ipc_call(L"plugin%3Aapp%7Cversion", origin, key,
                                                    L"application/octet-stream",
                                                    ComPtr<IStream>(body.Get())));
         record("oversized_body_read", {{"bytes", std::to_string(body->bytes_read())}});
       }},
      // Requests of a frame of another origin and of workers, to the shell's hosts.
      {"other_sources",
       [=]() {
         const RequestSource sources[] = {
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, true},
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER, false},
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER, false}};
         for (const RequestSource& source : sources)
           main_view->raise_resource_request(
               ipc_call(L"plugin%3Aapp%7Cversion", L"https://fremd.example", key, json,
                        text_stream("{}")),
               source);
       }},
      // The page goes to a look-alike of the shell's asset host (user info) and calls, as that
      // document, a command granted to the shell's own content only.
      {"look_alike_document",
       [=]() {
         main_view->page_navigates(L"http://user@tarmel.localhost/");
         later(50, [main_view, key]() {
           main_view->raise_message(L"http://user@tarmel.localhost/",
                                    with_document_id(posted_call(L"plugin:window|title", key),
                                                     main_view->document_id()));
         });
       }},
      // The page goes to another page of its origin; a message of the document it left arrives
      // after the new one has begun to load, then one of the new document.
      {"message_from_previous_document",
       [=]() {
         main_view->page_navigates(origin + L"/erp/patienten");
         const std::wstring previous = main_view->document_id();
         const std::wstring source = main_view->source();
         main_view->page_navigates(origin + L"/erp/patienten");
         later(50, [main_view, key, previous, source]() {
           main_view->raise_message(
               source, with_document_id(posted_call(L"plugin:app|version", key), previous));
         });
       }},
      {"message_from_shown_document",
       [=]() {
         main_view->raise_message(
             main_view->source(),
             with_document_id(posted_call(L"plugin:app|version", key), main_view->document_id()));
       }},
  };
  play_steps(std::move(steps));
}

// ---- calls of the shell's own local content (STAND_IN_SCENARIO=local-content-calls) ----------
// A document that the shell serves itself from its asset host sends its requests with that
// host's origin, as the runtime's network stack reports it in the Origin header: the shell
// credits such a call to its local content. The same commands also come from the ERP page.
void play_local_content_calls() {
  WebView* main_view = web_views.front();
  const std::wstring key = to_wide(invoke_key_of(*main_view));
  const std::wstring erp = origin_of(main_view->source());
  const std::wstring local = L"http://tarmel.localhost";
  const std::wstring json = L"application/json";
  auto call = [=](const std::wstring& command, const std::wstring& origin) {
    return [=]() {
      main_view->raise_resource_request(ipc_call(command, origin, key, json, text_stream("{}")));
    };
  };
  const std::wstring devtools = L"plugin%3Awebview%7Cinternal_toggle_devtools";
  play_steps({
      {"devtools_from_erp_page", call(devtools, erp)},
      {"devtools_from_local_content", call(devtools, local)},
  });
}

// ---- the ERP page hands addresses to the desktop (STAND_IN_SCENARIO=opener-calls) -------------
// The stand-in runs no page script: each call is the request that the bridge's transport sends
// for plugin:opener|open_url, as the page's own call and as the link-click script's call for a
// "_blank" link (its arguments object holds the link's parsed URL, which travels as its text).
void play_opener_calls() {
  WebView* main_view = web_views.front();
  const std::wstring key = to_wide(invoke_key_of(*main_view));
  const std::wstring erp = origin_of(main_view->source());
  const std::wstring json = L"application/json";
  auto open_url = [=](const std::wstring& url) {
    return [=]() {
      const std::string body = "{\"url\":\"" + to_utf8(url) + "\"}";
      main_view->raise_resource_request(
          ipc_call(L"plugin%3Aopener%7Copen_url", erp, key, json, text_stream(body)));
    };
  };
  play_steps({
      {"open_url_outside_the_scope", open_url(L"file:///C:/windows/win.ini")},
      {"open_url_from_erp_page", open_url(L"https://erp.tarmel.de/erp/hilfe")},
      {"blank_link_on_erp_page", open_url(erp + L"/erp/rezepte?id=7")},
  });
}

}  // namespace

extern "C" {

// The process ends (or the loader is unloaded): the objects still alive are recorded. Wine,
// like Windows, detaches every loaded DLL when the process ends through ExitProcess (which the
// C runtime's exit calls after the program's own static destructors), so this sees every
// reference the shell kept to the end.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) stand_in::report_unreleased_objects();
  return TRUE;
}

// The first call of the shell into the loader: what apartment its thread is in is recorded
// (the runtime needs a single-threaded one for everything it creates).
__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  stand_in::check_scenarios();
  record("runtime_call", {{"call", json_text("GetAvailableCoreWebView2BrowserVersionString")},
                          {"apartment", json_text(stand_in::apartment_of_calling_thread())}});
  if (!version) return E_POINTER;
  if (scenario_active("no-runtime")) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = co_string(L"131.0.2903.40");
  return S_OK;
}

// "The app is expected to run CoInitializeEx before running
// CreateCoreWebView2EnvironmentWithOptions ... If CoInitializeEx did not run or previously ran
// with COINIT_MULTITHREADED, CreateCoreWebView2EnvironmentWithOptions fails with one of the
// following errors: CO_E_NOTINITIALIZED, RPC_E_CHANGED_MODE." The completion comes later,
// through the message loop, on this thread: the environment's thread from now on.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  stand_in::check_scenarios();
  record("runtime_call", {{"call", json_text("CreateCoreWebView2EnvironmentWithOptions")},
                          {"apartment", json_text(stand_in::apartment_of_calling_thread())}});
  stand_in::remember_creating_thread();
  STAND_IN_CHECK_THREAD();
  if (!done) return E_POINTER;
  LPWSTR target = nullptr;
  if (options) options->get_TargetCompatibleBrowserVersion(&target);
  record("environment",
         {{"browser_folder", browser_folder ? json_text(w(browser_folder)) : "null"},
          {"user_data_folder", user_data_folder ? json_text(w(user_data_folder)) : "null"},
          {"target_version", json_text(w(target))}});
  CoTaskMemFree(target);
  // A user data folder still in use by the browser process of another environment (a previous
  // run still closing): the creation completes with HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
  static int creations = 0;
  ++creations;
  const bool held = scenario_active("profile-folder-held") ||
                    (scenario_active("profile-folder-held-once") && creations == 1);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
  later(10, [handler, held]() {
    if (held) {
      record("environment_refused", {{"result", json_text("0x8007139f")}});
      handler->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
      return;
    }
    auto environment = make<Environment>();
    handler->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

}  // extern "C"
