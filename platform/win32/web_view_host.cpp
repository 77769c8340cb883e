/*
 * Hosts a WebView2 control in a parent window, built in asynchronous steps: the constructor asks
 * the runtime for an environment, create_controller() asks that for a controller, and
 * controller_created() sets up the web view and makes the first navigation. Until then navigate()
 * only stores its address, evaluate_script() returns an error, and resizing and focusing do
 * nothing. The steps share a State through shared_ptr, so a late callback still finds it after the
 * host is gone and stops at its closed flag.
 */
#include "platform/win32/web_view_host.h"

#include <cstdio>
#include <utility>

#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"

namespace tarmel::platform::win32 {

struct WebViewHost::State {
  HWND parent = nullptr;
  WebViewDescription description;
  // Borrowed: the hooks given to the constructor must still exist when the controller arrives,
  // which is when they are first dereferenced.
  const WebViewHooks* hooks = nullptr;
  PostToLoop post_to_loop;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  std::string pending_url;  // the navigation to make once the web view exists
  bool closed = false;

  // Does nothing before the controller exists; controller_created() calls it again, which makes up
  // for sizes missed until then.
  void fit() const {
    if (!controller) return;
    RECT bounds{};
    GetClientRect(parent, &bounds);
    controller->put_Bounds(bounds);
  }
};

namespace {

// Settings the shell gives every web view: the user agent only; every other setting (context
// menus, accelerator keys, developer tools, zoom) keeps the web view's default.
void apply_settings(ICoreWebView2* web_view, const std::string& user_agent) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view->get_Settings(&settings)) || !settings) return;
  ComPtr<ICoreWebView2Settings2> settings2;
  // A runtime without ICoreWebView2Settings2 keeps its default user agent, as does an empty one.
  if (user_agent.empty() || FAILED(settings.As(&settings2))) return;
  settings2->put_UserAgent(wide(user_agent).c_str());
}

void controller_created(const std::shared_ptr<WebViewHost::State>& state,
                        ICoreWebView2Environment* environment, HRESULT result,
                        ICoreWebView2Controller* controller) {
  // The host was destroyed while the controller was being made; no one else holds this controller
  // to close it.
  if (state->closed) {
    if (controller) controller->Close();
    return;
  }
  if (FAILED(result) || !controller) {
    std::fprintf(stderr, "web view of window %s could not be created (0x%08lx)\n",
                 state->description.context.window_label.c_str(),
                 static_cast<unsigned long>(result));
    return;
  }
  state->controller = controller;
  controller->get_CoreWebView2(&state->web_view);
  if (!state->web_view) return;
  // Set before Navigate() below, so that the first page is already requested with this user agent.
  apply_settings(state->web_view.Get(), state->description.user_agent);
  attach_page_bridge(state->web_view.Get(), environment, *state->hooks, state->description.context,
                     state->post_to_loop);
  state->fit();
  controller->put_IsVisible(TRUE);
  // Only the latest address is loaded: if the description says A and navigate(B) came before the
  // web view existed, B replaced A.
  std::string url = std::move(state->pending_url);
  state->pending_url.clear();
  if (!url.empty()) state->web_view->Navigate(wide(url).c_str());
}

void create_controller(const std::shared_ptr<WebViewHost::State>& state,
                       ICoreWebView2Environment* environment) {
  if (state->closed) return;
  if (!environment) {
    std::fprintf(stderr, "web view of window %s has no environment\n",
                 state->description.context.window_label.c_str());
    return;
  }
  ComPtr<ICoreWebView2Environment> env(environment);
  // The handler holds its own references to the state and the environment, since it runs after
  // this function has returned.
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
    options->put_IsInPrivateModeEnabled(state->description.private_browsing ? TRUE : FALSE);
    env10->CreateCoreWebView2ControllerWithOptions(state->parent, options.Get(), handler.Get());
    return;
  }
  // A runtime without controller options cannot browse privately: a private window gets no web
  // view rather than one that writes to the persistent profile.
  if (state->description.private_browsing) {
    std::fputs("the web view runtime cannot create a private web view\n", stderr);
    return;
  }
  env->CreateCoreWebView2Controller(state->parent, handler.Get());
}

}  // namespace

WebViewHost::WebViewHost(WebViewRuntime& runtime, HWND parent, WebViewDescription description,
                         const WebViewHooks& hooks, PostToLoop post_to_loop)
    : state_(std::make_shared<State>()) {
  state_->parent = parent;
  // Copied before the description is moved from on the next line.
  state_->pending_url = description.url;
  state_->description = std::move(description);
  state_->hooks = &hooks;
  state_->post_to_loop = std::move(post_to_loop);
  // Captures the state and not `this`, as the callback may outlive the host. It comes last because
  // create_controller() reads the fields set above.
  runtime.with_environment([state = state_](ICoreWebView2Environment* environment) {
    create_controller(state, environment);
  });
}

WebViewHost::~WebViewHost() {
  // Set first, so that a creation step still pending gives up. Close() then shuts the web view
  // down even if other references to it remain.
  state_->closed = true;
  if (state_->controller) state_->controller->Close();
  state_->web_view.Reset();
  state_->controller.Reset();
}

void WebViewHost::fit_to_parent() { state_->fit(); }

// Success means that the address was stored or accepted, not that the page has loaded.
Result<void> WebViewHost::navigate(std::string_view url) {
  if (!state_->web_view) {
    state_->pending_url = std::string(url);
    return success();
  }
  if (FAILED(state_->web_view->Navigate(wide(url).c_str())))
    return Error{"the web view refused the address"};
  return success();
}

Result<void> WebViewHost::evaluate_script(std::string_view script) {
  if (!state_->web_view) return Error{"the web view is not ready"};
  // The script's outcome is dropped, so an exception it throws does not reach the caller.
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  if (FAILED(state_->web_view->ExecuteScript(wide(script).c_str(), done.Get())))
    return Error{"the web view refused the script"};
  return success();
}

void WebViewHost::focus() {
  if (state_->controller)
    state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace tarmel::platform::win32
