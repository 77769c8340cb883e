// A stand-in for the web view's loader DLL, for tests only (never shipped). It implements the
// environment, controller and web view interfaces of the SDK header well enough for the shell
// to create its web views, records every request of the shell as one JSON line in the file
// named by STAND_IN_LOG, and plays a fixed scenario on the main web view once it has navigated:
// an "ipc" request, posted messages from the shown document, from a foreign document and from a
// frame, navigations of the page and of a frame, then it closes every window.
// STAND_IN_MODE=no-runtime reports no installed runtime.
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_object.h"
#include "platform/win32/com_text.h"
#include "platform/win32/wide_text.h"
#include "unimplemented_interfaces.h"

using tarmel::platform::win32::co_string;
using tarmel::platform::win32::ComObject;
using tarmel::platform::win32::ComPtr;
using tarmel::platform::win32::to_utf8;
using tarmel::platform::win32::to_wide;

namespace {

// ---- recording -------------------------------------------------------------------------------

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

using Fields = std::vector<std::pair<std::string, std::string>>;  // name -> JSON value

void record(const std::string& event, const Fields& fields = {}) {
  const char* path = std::getenv("STAND_IN_LOG");
  if (!path) return;
  std::string line = "{\"event\":" + json_text(event);
  for (const auto& [name, value] : fields) line += "," + json_text(name) + ":" + value;
  line += "}\n";
  if (FILE* log = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
}

std::string w(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// ---- COM basics ------------------------------------------------------------------------------

template <typename Base, typename Interface>
using Com = ComObject<Interface, Base>;

template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

// Runs `step` on the loop thread after `milliseconds`, as the real runtime raises its events.
void later(UINT milliseconds, std::function<void()> step) {
  static std::map<UINT_PTR, std::function<void()>> steps;
  UINT_PTR id = SetTimer(nullptr, 0, milliseconds, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto found = steps.find(timer);
    if (found == steps.end()) return;
    auto run = std::move(found->second);
    steps.erase(found);
    run();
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
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_string(method_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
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

class ResourceRequestedArgs final
    : public Com<UnimplementedICoreWebView2WebResourceRequestedEventArgs,
                 ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(ComPtr<Request> request) : request_(std::move(request)) {}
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

 private:
  void answered() {
    record("resource_response", {{"response", response_ ? response_->describe() : "null"}});
  }
  ComPtr<Request> request_;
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

class Settings final : public Com<UnimplementedICoreWebView2Settings2, ICoreWebView2Settings2> {
 public:
  explicit Settings(int view) : view_(view) {}
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) override {
    record("user_agent", {{"view", std::to_string(view_)}, {"value", json_text(w(user_agent))}});
    return S_OK;
  }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2Settings) ||
           iid == __uuidof(ICoreWebView2Settings2);
  }

 private:
  int view_;
};

class WebView;
std::vector<WebView*> web_views;  // in creation order; the first is the main window's
std::vector<HWND> parents;
void start_scenario();

class WebView final : public Com<UnimplementedICoreWebView2, ICoreWebView2> {
 public:
  explicit WebView(int number) : number_(number) {}
  int number() const { return number_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = make<Settings>(number_).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    scripts_.push_back(w(script));
    record("script", {{"view", std::to_string(number_)}, {"source", json_text(w(script))}});
    if (done) {
      ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
      std::wstring id = std::to_wstring(scripts_.size());
      later(1, [handler, id]() { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    record("resource_filter", {{"view", std::to_string(number_)},
                               {"uri", json_text(w(uri))},
                               {"context", std::to_string(static_cast<int>(context))}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    resource_handlers_.emplace_back(handler);
    token->value = static_cast<INT64>(resource_handlers_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    message_handlers_.emplace_back(handler);
    token->value = static_cast<INT64>(message_handlers_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    navigation_handlers_.emplace_back(handler);
    token->value = static_cast<INT64>(navigation_handlers_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                              EventRegistrationToken* token) override {
    frame_navigation_handlers_.emplace_back(handler);
    token->value = static_cast<INT64>(frame_navigation_handlers_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::wstring target = uri ? uri : L"";
    record("navigate", {{"view", std::to_string(number_)}, {"uri", json_text(w(uri))}});
    // As the runtime does, the navigation is announced after Navigate has returned; it commits
    // unless a handler cancels it.
    ComPtr<WebView> self(this);
    later(1, [self, target]() {
      if (self->raise_navigation(target, false)) return;
      self->source_ = target;
      auto args = make<ContentLoadingArgs>();
      for (auto& handler : self->content_loading_handlers_) handler->Invoke(self.Get(), args.Get());
    });
    if (number_ == 1 && !scenario_started_) {
      scenario_started_ = true;
      later(200, start_scenario);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    record("execute_script", {{"view", std::to_string(number_)}, {"source", json_text(w(script))}});
    if (done) {
      ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler(done);
      later(1, [handler]() { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }

  const std::vector<std::string>& scripts() const { return scripts_; }

  void raise_resource_request(ComPtr<Request> request) {
    for (auto& handler : resource_handlers_) {
      auto args = make<ResourceRequestedArgs>(request);
      handler->Invoke(this, args.Get());
      args->handler_returned();
    }
  }
  // Returns whether a handler cancelled the navigation.
  bool raise_navigation(const std::wstring& uri, bool frame) {
    auto args = make<NavigationArgs>(uri);
    for (auto& handler : frame ? frame_navigation_handlers_ : navigation_handlers_)
      handler->Invoke(this, args.Get());
    record("navigation_starting", {{"view", std::to_string(number_)},
                                   {"uri", json_text(to_utf8(uri))},
                                   {"frame", frame ? "true" : "false"},
                                   {"cancelled", args->cancelled() ? "true" : "false"}});
    return args->cancelled();
  }
  void raise_message(const std::wstring& source, const std::wstring& message) {
    for (auto& handler : message_handlers_) {
      auto args = make<MessageArgs>(source, message);
      handler->Invoke(this, args.Get());
    }
  }

 protected:
  // Asking for a later web view interface (frames are reached through ICoreWebView2_4 and up)
  // is recorded, so a test can see whether the shell ever listens to frames.
  void asked_for(REFIID iid) override {
    wchar_t text[64];
    StringFromGUID2(iid, text, 64);
    record("web_view_interface_asked", {{"iid", json_text(to_utf8(text))}});
  }

 private:
  int number_;
  std::wstring source_;
  std::vector<std::string> scripts_;
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> resource_handlers_;
  std::vector<ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> message_handlers_;
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> navigation_handlers_;
  std::vector<ComPtr<ICoreWebView2ContentLoadingEventHandler>> content_loading_handlers_;
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> frame_navigation_handlers_;
  bool scenario_started_ = false;
};

class Controller final : public Com<UnimplementedICoreWebView2Controller, ICoreWebView2Controller> {
 public:
  explicit Controller(ComPtr<WebView> web_view) : web_view_(std::move(web_view)) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    *web_view = ComPtr<ICoreWebView2>(web_view_.Get()).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    record("bounds", {{"view", std::to_string(web_view_->number())},
                      {"width", std::to_string(bounds.right - bounds.left)},
                      {"height", std::to_string(bounds.bottom - bounds.top)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("controller_closed", {{"view", std::to_string(web_view_->number())}});
    return S_OK;
  }

 private:
  ComPtr<WebView> web_view_;
};

class ControllerOptions final
    : public Com<UnimplementedICoreWebView2ControllerOptions, ICoreWebView2ControllerOptions> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    in_private = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
    *value = in_private;
    return S_OK;
  }
  BOOL in_private = FALSE;
};

class Environment final
    : public Com<UnimplementedICoreWebView2Environment10, ICoreWebView2Environment10> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    return create(parent, nullptr, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    *options = make<ControllerOptions>().Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    return create(parent, options, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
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
    BOOL in_private = FALSE;
    if (options) options->get_IsInPrivateModeEnabled(&in_private);
    auto web_view = make<WebView>(static_cast<int>(web_views.size()) + 1);
    web_views.push_back(web_view.Get());
    parents.push_back(parent);
    RECT client{};
    GetClientRect(parent, &client);
    record("controller_requested", {{"view", std::to_string(web_view->number())},
                                    {"with_options", options ? "true" : "false"},
                                    {"in_private", in_private ? "true" : "false"},
                                    {"parent_is_window", IsWindow(parent) ? "true" : "false"}});
    auto controller = make<Controller>(web_view);
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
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

void start_scenario() {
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

  // 2. Posted messages: from the shown ERP document, from a foreign document, from a frame.
  const std::wstring message =
      L"{\"cmd\":\"plugin:app|version\",\"callback\":21,\"error\":22,"
      L"\"payload\":{},\"__TARMEL_INVOKE_KEY__\":\"" +
      wkey + L"\"}";
  later(400, [main_view, document, message]() {
    record("raise", {{"what", json_text("message_from_shown_document")}});
    main_view->raise_message(document, message);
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

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  const char* mode = std::getenv("STAND_IN_MODE");
  if (mode && std::string(mode) == "no-runtime") {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = co_string(L"131.0.2903.40");
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  LPWSTR target = nullptr;
  if (options) options->get_TargetCompatibleBrowserVersion(&target);
  record("environment",
         {{"browser_folder", browser_folder ? json_text(w(browser_folder)) : "null"},
          {"user_data_folder", user_data_folder ? json_text(w(user_data_folder)) : "null"},
          {"target_version", json_text(w(target))}});
  CoTaskMemFree(target);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
  later(10, [handler]() {
    auto environment = make<Environment>();
    handler->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

}  // extern "C"
