// The web view of one window on the system's Chromium-based web view: a controller of the
// process's one environment that fills the window's client area, with the page bridge attached.
// The controller is created asynchronously: a navigation asked for before it exists, or before
// the web view has completed the registration of the page bridge's scripts, is kept and made
// once it has; a script asked for before then is refused (there is no document yet). A failure
// that leaves a window without its page is reported to the person (platform/failure_report.h).
#include <cstdio>
#include <string>
#include <utility>

#include "platform/failure_report.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/web_view_page_bridge.h"
#include "platform/win32/web_view_runtime.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

namespace {

// Shared with the web view's pending completion handlers, which may outlive a closed window.
struct State {
  HWND parent = nullptr;
  WebViewContext context;
  std::string user_agent;
  bool private_browsing = false;
  const WebViewHooks* hooks = nullptr;
  PostToLoop post_to_loop;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  std::string pending_url;  // the navigation to make once the web view is ready
  // Every script of the page bridge is registered: a document created from now on has them.
  bool scripts_registered = false;
  // The window got the focus before the controller existed.
  bool focus_wanted = false;
  std::shared_ptr<OwnNavigation> own_navigation = std::make_shared<OwnNavigation>();
  bool closed = false;

  RECT bounds{};

  HRESULT navigate(const std::string& url) {
    own_navigation->url = url;
    return web_view->Navigate(to_wide(url).c_str());
  }

  void fit() const {
    if (controller) controller->put_Bounds(bounds);
  }

  void move_focus() const {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
};

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return code;
}

// The window keeps no page: the person is told why, in German, with the runtime's code. The
// message box is a modal loop, so it is shown from the loop, never inside a runtime's handler.
void report_web_view_failure(const State& state, const std::string& what, HRESULT result) {
  std::string line = "Die Web-Ansicht des Fensters \"" + state.context.window_label + "\" " + what +
                     " (" + hresult_text(result) + ").";
  state.post_to_loop([line = std::move(line)] { report_failure(line); });
}

// Each private window browses in an off-the-record profile of its own: two of them never share
// cookies or storage, and a window that replaces a closed one of the same label starts empty.
// Profile names allow ASCII letters, digits and a few signs, at most 64 characters.
std::wstring next_private_profile_name() {
  static unsigned long long created = 0;
  return L"privat-" + std::to_wstring(++created);
}

// The process's runtime, loaded when the application object is built.
std::unique_ptr<WebViewRuntime>& the_runtime() {
  static std::unique_ptr<WebViewRuntime> runtime;
  return runtime;
}

// Settings the shell gives every web view: the user agent, and the developer tools off (only the
// page bridge's admitted toggle command turns them on, see toggle_devtools); every other setting
// (context menus, accelerator keys, zoom) keeps the web view's default.
void apply_settings(ICoreWebView2* web_view, const std::string& user_agent) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view->get_Settings(&settings)) || !settings) return;
  settings->put_AreDevToolsEnabled(FALSE);
  ComPtr<ICoreWebView2Settings2> settings2;
  if (user_agent.empty() || FAILED(settings.As(&settings2))) return;
  settings2->put_UserAgent(to_wide(user_agent).c_str());
}

// The page bridge's scripts are registered: the first navigation may start.
void scripts_registered(const std::shared_ptr<State>& state, HRESULT result) {
  if (state->closed || !state->web_view) return;
  if (FAILED(result)) {
    // A page without the bridge would look like the ERP but could not reach the shell.
    report_web_view_failure(*state, "kann die Skripte der Seitenbrücke nicht einrichten", result);
    return;
  }
  state->scripts_registered = true;
  std::string url = std::move(state->pending_url);
  state->pending_url.clear();
  if (!url.empty()) state->navigate(url);
}

void controller_created(const std::shared_ptr<State>& state, ICoreWebView2Environment* environment,
                        HRESULT result, ICoreWebView2Controller* controller) {
  if (state->closed) {
    if (controller) controller->Close();
    return;
  }
  if (FAILED(result) || !controller) {
    report_web_view_failure(*state, "kann nicht erstellt werden", FAILED(result) ? result : E_FAIL);
    return;
  }
  state->controller = controller;
  controller->get_CoreWebView2(&state->web_view);
  if (!state->web_view) return;
  apply_settings(state->web_view.Get(), state->user_agent);
  attach_page_bridge(state->web_view.Get(), environment, *state->hooks, state->context,
                     state->post_to_loop, state->own_navigation,
                     [state](HRESULT registered) { scripts_registered(state, registered); });
  state->fit();
  controller->put_IsVisible(TRUE);
  if (state->focus_wanted || GetFocus() == state->parent) state->move_focus();
  state->focus_wanted = false;
}

void create_controller(const std::shared_ptr<State>& state, ICoreWebView2Environment* environment) {
  if (state->closed) return;
  // Without an environment the runtime has reported the failure and ends the process.
  if (!environment) return;
  ComPtr<ICoreWebView2Environment> env(environment);
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [state, env](HRESULT result, ICoreWebView2Controller* controller) {
        controller_created(state, env.Get(), result, controller);
        return S_OK;
      });
  // Every window's web view is created with options, so a private window's in-memory profile
  // and a normal window's persistent one are asked for the same way.
  ComPtr<ICoreWebView2Environment10> env10;
  ComPtr<ICoreWebView2ControllerOptions> options;
  if (SUCCEEDED(env.As(&env10)) &&
      SUCCEEDED(env10->CreateCoreWebView2ControllerOptions(&options)) && options) {
    options->put_IsInPrivateModeEnabled(state->private_browsing ? TRUE : FALSE);
    if (state->private_browsing) {
      const HRESULT named = options->put_ProfileName(next_private_profile_name().c_str());
      if (FAILED(named)) {
        report_web_view_failure(*state, "erhält kein eigenes privates Profil", named);
        return;
      }
    }
    env10->CreateCoreWebView2ControllerWithOptions(state->parent, options.Get(), handler.Get());
    return;
  }
  // A runtime without controller options cannot browse privately: a private window gets no web
  // view rather than one that writes to the persistent profile.
  if (state->private_browsing) {
    std::fputs("the web view runtime cannot create a private web view\n", stderr);
    return;
  }
  env->CreateCoreWebView2Controller(state->parent, handler.Get());
}

class EngineWebView final : public WebViewHost {
 public:
  explicit EngineWebView(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~EngineWebView() override {
    state_->closed = true;
    if (state_->controller) state_->controller->Close();
    state_->web_view.Reset();
    state_->controller.Reset();
  }

  void fit_to(const RECT& client_area) override {
    state_->bounds = client_area;
    state_->fit();
  }

  Result<void> navigate(std::string_view url) override {
    if (!state_->scripts_registered) {
      state_->pending_url = std::string(url);
      return success();
    }
    if (FAILED(state_->navigate(std::string(url))))
      return Error{"the web view refused the address"};
    return success();
  }

  Result<void> evaluate_script(std::string_view script) override {
    if (!state_->web_view) return Error{"the web view is not ready"};
    auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
        [](HRESULT, LPCWSTR) { return S_OK; });
    if (FAILED(state_->web_view->ExecuteScript(to_wide(script).c_str(), done.Get())))
      return Error{"the web view refused the script"};
    return success();
  }

  void take_focus() override {
    if (state_->controller)
      state_->move_focus();
    else
      state_->focus_wanted = true;
  }

  void window_moved() override {
    if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
  }

  Result<void> toggle_devtools() override {
    if (!state_->web_view) return Error{"the web view is not ready"};
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(state_->web_view->get_Settings(&settings)) || !settings ||
        FAILED(settings->put_AreDevToolsEnabled(TRUE)))
      return Error{"the web view refused the developer tools"};
    if (FAILED(state_->web_view->OpenDevToolsWindow()))
      return Error{"the web view refused the developer tools"};
    return success();
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

Result<void> prepare_web_views() {
  if (the_runtime()) return success();
  auto runtime = WebViewRuntime::start();
  if (!runtime) return runtime.error();
  the_runtime() = std::move(runtime.value());
  return success();
}

void release_web_views() { the_runtime().reset(); }

Result<std::unique_ptr<WebViewHost>> create_web_view_host(const WebViewSetup& setup) {
  if (!the_runtime()) return Error{"the web view runtime was not loaded"};
  auto state = std::make_shared<State>();
  state->parent = setup.parent;
  state->context = setup.context;
  state->user_agent = setup.description->user_agent;
  state->private_browsing = setup.description->private_browsing;
  state->pending_url = setup.description->url;
  state->hooks = setup.hooks;
  state->post_to_loop = setup.post_to_loop;
  GetClientRect(setup.parent, &state->bounds);
  the_runtime()->with_environment(
      setup.profile_folder,
      [state](ICoreWebView2Environment* environment) { create_controller(state, environment); });
  return std::unique_ptr<WebViewHost>(std::make_unique<EngineWebView>(std::move(state)));
}

}  // namespace tarmel::platform::win32
