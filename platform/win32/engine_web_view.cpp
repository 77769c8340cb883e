// The web view of one window on the system's Chromium-based web view: a controller of the
// process's one environment that fills the window's client area, with the page bridge attached.
// The controller is created asynchronously: a navigation asked for before it exists, or before
// the web view has completed the registration of the page bridge's scripts, is kept and made
// once it has; a script asked for before then is refused (there is no document yet). A failure
// that leaves a window without its page is reported to the person (platform/failure_report.h).
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure_report.h"
#include "platform/web_view/web_view_controller.h"
#include "platform/web_view/zoom_steps.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/engine_downloads.h"
#include "platform/win32/engine_events.h"
#include "platform/win32/engine_permissions.h"
#include "platform/win32/engine_popups.h"
#include "platform/win32/loop_timer.h"
#include "platform/win32/network_watch.h"
#include "platform/win32/permission_dialog.h"
#include "platform/win32/shown_document_id.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/web_view_page_bridge.h"
#include "platform/win32/web_view_runtime.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

namespace {

// The process's runtime, loaded when the application object is built.
std::unique_ptr<WebViewRuntime>& the_runtime() {
  static std::unique_ptr<WebViewRuntime> runtime;
  return runtime;
}

struct State;
void create_controller(const std::shared_ptr<State>& state, ICoreWebView2Environment* environment);
void with_environment(const std::shared_ptr<State>& state);
void serve_requests(const std::shared_ptr<State>& state);

// One window's web view, shared with its pending completion handlers, which may outlive a closed
// window. It carries out what the web view's controller (the toolkit-free decisions) asks.
struct State final : WebViewDriver, std::enable_shared_from_this<State> {
  HWND parent = nullptr;
  WebViewContext labels;
  std::string user_agent;
  bool private_browsing = false;
  std::wstring profile_folder;
  const WebViewHooks* hooks = nullptr;
  PostToLoop post_to_loop;
  std::unique_ptr<WebViewController> decisions;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  std::string pending_url;  // the navigation to make once the web view is ready
  // Every script of the page bridge is registered: a document created from now on has them.
  bool scripts_registered = false;
  // The window got the focus before the controller existed.
  bool focus_wanted = false;
  bool closed = false;
  // The page bridge serves its requests; of its environment's, it takes the workers' requests.
  bool serving = false;
  bool takes_workers = false;
  LoopTimer retry_timer;
  std::unique_ptr<NetworkWatch> network_watch;
  // This web view's private profile (empty: the persistent one); its pop-ups share it.
  std::wstring private_profile;
  // A pop-up's web view: the page's new window it becomes once its scripts are registered.
  std::shared_ptr<NewWindowTarget> new_window;
  // The runtime refused to create the controller (the person has been told).
  bool creation_refused = false;
  std::function<void(PopupRequest)> open_popup;
  std::function<void(const std::string&)> title_changed;
  std::function<void()> close_requested;
  std::function<void(const DownloadNoticeText&)> show_notice;
  std::function<void(const std::optional<ForeignPageNotice>&)> show_foreign_page;

  RECT bounds{};

  void fit() const {
    if (controller) controller->put_Bounds(bounds);
  }

  void move_focus() const {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // The controller for the length of one call; null once the web view is closed.
  static ControllerOf controller_of(const std::weak_ptr<State>& weak) {
    return [weak]() -> std::shared_ptr<WebViewController> {
      auto state = weak.lock();
      if (!state || state->closed || !state->decisions) return nullptr;
      return std::shared_ptr<WebViewController>(state, state->decisions.get());
    };
  }

  // ---- WebViewDriver ----

  void load(const std::string& url) override {
    if (closed) return;
    if (!web_view || !scripts_registered) {
      pending_url = url;
      return;
    }
    if (FAILED(web_view->Navigate(to_wide(url).c_str())))
      std::fprintf(stderr, "the web view of window \"%s\" refused the address %s\n",
                   labels.window_label.c_str(), url.c_str());
  }

  std::string shown_url() const override {
    LPWSTR source = nullptr;
    if (!web_view || FAILED(web_view->get_Source(&source))) return {};
    return take_co_string(source);
  }

  double zoom_level() const override {
    double factor = DEFAULT_ZOOM;
    if (!controller || FAILED(controller->get_ZoomFactor(&factor))) return DEFAULT_ZOOM;
    return factor;
  }

  void set_zoom_level(double level) override {
    if (controller) controller->put_ZoomFactor(level);
  }

  // The runtime has closed the web view with its browser process, and every call on it fails:
  // its references go at once (no Close: it is closed already) and it serves no requests, the
  // environment stays known until the web view is recreated.
  void browser_gone();

  // The runtime closed this web view with its browser process: a new one is made in the same
  // window, from a new environment on the same profile folder (or with a new private profile),
  // with the page bridge attached again. Done from the loop, not inside the failure's handler.
  void recreate_web_view(const std::string& url) override {
    std::weak_ptr<State> weak = weak_from_this();
    post_to_loop([weak, url] {
      auto state = weak.lock();
      if (!state || state->closed) return;
      state->browser_gone();
      if (state->environment) the_runtime()->environment_lost(state->environment.Get());
      state->environment.Reset();
      state->scripts_registered = false;
      state->pending_url = url;
      state->focus_wanted = GetFocus() == state->parent;
      with_environment(state);
    });
  }

  void start_retry_timer(std::chrono::seconds delay) override {
    std::weak_ptr<State> weak = weak_from_this();
    retry_timer.start(delay, [weak] {
      auto state = weak.lock();
      if (state && !state->closed && state->decisions) state->decisions->retry_due();
    });
  }

  void stop_retry_timer() override { retry_timer.stop(); }

  void watch_network(bool on) override {
    if (!on) {
      network_watch.reset();
      return;
    }
    if (network_watch) return;
    std::weak_ptr<State> weak = weak_from_this();
    network_watch = NetworkWatch::start([weak] {
      auto state = weak.lock();
      if (state && !state->closed && state->decisions) state->decisions->network_available();
    });
  }

  void show_download_notice(const DownloadNoticeText& notice) override {
    if (show_notice) show_notice(notice);
  }

  void show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice) override {
    if (show_foreign_page) show_foreign_page(notice);
  }

  void read_document_id(std::uint64_t generation) override {
    std::weak_ptr<State> weak = weak_from_this();
    auto answer = [weak, generation](std::string id) {
      auto state = weak.lock();
      if (state && !state->closed && state->decisions)
        state->decisions->document_id_read(generation, std::move(id));
    };
    if (!web_view) {
      // No document is shown: none can be named. Answered from the loop, as the runtime would.
      post_to_loop([answer] { answer(std::string()); });
      return;
    }
    read_shown_document_id(web_view.Get(), hooks->document_id_script, std::move(answer));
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
  std::string line = "Die Web-Ansicht des Fensters \"" + state.labels.window_label + "\" " + what +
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

// Settings the shell gives every web view: the user agent; the developer tools off (only the
// page bridge's admitted toggle command turns them on, see toggle_devtools); general autofill
// off, so that the patients' names, addresses and insurance numbers typed into the ERP's forms
// are neither kept in the profile of a shared counter PC nor offered again in another form
// (password saving is off by the runtime's default and stays so); and no swipe navigation, so
// that a back swipe on a touch screen never leaves a half-filled form. Every other setting
// (context menus, accelerator keys, zoom control) keeps the web view's default. The zoom keys
// go through the controller's ladder (route_accelerator_keys); Ctrl with the wheel stays the
// runtime's, and so do its find bar, reload and history keys (AreBrowserAcceleratorKeysEnabled
// stays TRUE), but on the shell's own pages.
void apply_settings(ICoreWebView2* web_view, const std::string& user_agent) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view->get_Settings(&settings)) || !settings) return;
  settings->put_AreDevToolsEnabled(FALSE);
  ComPtr<ICoreWebView2Settings4> settings4;
  if (SUCCEEDED(settings.As(&settings4))) settings4->put_IsGeneralAutofillEnabled(FALSE);
  ComPtr<ICoreWebView2Settings6> settings6;
  if (SUCCEEDED(settings.As(&settings6))) settings6->put_IsSwipeNavigationEnabled(FALSE);
  ComPtr<ICoreWebView2Settings2> settings2;
  if (user_agent.empty() || FAILED(settings.As(&settings2))) return;
  settings2->put_UserAgent(to_wide(user_agent).c_str());
}

// The web views whose requests the page bridge serves, in the order they began.
std::vector<std::weak_ptr<State>>& serving_web_views() {
  static std::vector<std::weak_ptr<State>> serving;
  return serving;
}

// Service and shared workers run apart from any document: the runtime raises their requests on
// every web view of the environment that filters them. One web view of each environment takes
// them, the first serving one there; when it stops, the next in the order they began does
// (whether a main, pop-up or private window: a worker's call is credited by its origin alone).
void seat_worker_requests(ICoreWebView2Environment* environment) {
  for (const auto& weak : serving_web_views()) {
    auto state = weak.lock();
    if (!state || !state->serving || state->environment.Get() != environment) continue;
    if (!state->takes_workers)
      state->takes_workers = take_worker_requests(state->web_view.Get(), *state->hooks);
    return;
  }
}

// The page bridge serves the web view's requests to the shell's hosts.
void serve_requests(const std::shared_ptr<State>& state) {
  std::weak_ptr<State> weak = state;
  serve_page_requests(
      state->web_view.Get(), state->environment.Get(), *state->hooks,
      [weak]() -> WebViewContext {
        auto held = weak.lock();
        return held && held->decisions ? held->decisions->context() : WebViewContext{};
      },
      state->post_to_loop);
  state->serving = true;
  serving_web_views().push_back(state);
  seat_worker_requests(state->environment.Get());
}

// The web view serves no more. A closed one hands the workers' requests it took to the next web
// view of its environment; one whose browser process is gone does not: every web view of that
// environment has gone with it.
void stop_serving(State& state, bool hand_over) {
  if (!state.serving) return;
  state.serving = false;
  const bool took_workers = std::exchange(state.takes_workers, false);
  std::erase_if(serving_web_views(), [&state](const std::weak_ptr<State>& weak) {
    auto held = weak.lock();
    return !held || held.get() == &state;
  });
  if (took_workers && hand_over) seat_worker_requests(state.environment.Get());
}

void State::browser_gone() {
  stop_serving(*this, false);
  web_view.Reset();
  controller.Reset();
  scripts_registered = false;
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
  if (state->new_window) {
    std::shared_ptr<NewWindowTarget> target = std::move(state->new_window);
    // A window that does not keep its opener is no new window of the page's: the request is
    // declined and the window loads the address itself.
    if (!target->keeps_opener) {
      target->decline();
      serve_requests(state);
      state->decisions->load_own(target->url);
      return;
    }
    // The runtime shows in it what the page asked for; the shell does not navigate it.
    // Its request filters go in after it is set as the new window and before the runtime,
    // once the deferral completes, makes its first navigation.
    if (FAILED(target->adopt(state->web_view.Get()))) return;
    serve_requests(state);
    target->complete();
    return;
  }
  std::string url = std::move(state->pending_url);
  state->pending_url.clear();
  if (!url.empty()) state->load(url);
}

// The runtime refused this window's web view, in the creation call or in its completion: the
// person is told why, and a pop-up's new-window request is answered without a window (its
// deferral completes) instead of waiting for ever. Told once.
void controller_refused(State& state, HRESULT result) {
  if (state.creation_refused) return;
  state.creation_refused = true;
  std::string what = "kann nicht erstellt werden";
  // The reference: a running instance on the same user data folder has other options.
  if (result == OPTIONS_UNLIKE_RUNNING_ONES)
    what += ": " + options_unlike_running_ones_text(state.profile_folder);
  report_web_view_failure(state, what, result);
  state.new_window.reset();
}

void controller_created(const std::shared_ptr<State>& state, ICoreWebView2Environment* environment,
                        HRESULT result, ICoreWebView2Controller* controller) {
  if (state->closed || state->creation_refused) {
    if (controller) controller->Close();
    return;
  }
  if (FAILED(result) || !controller) {
    controller_refused(*state, FAILED(result) ? result : E_FAIL);
    return;
  }
  state->controller = controller;
  state->environment = environment;
  controller->get_CoreWebView2(&state->web_view);
  if (!state->web_view) return;
  apply_settings(state->web_view.Get(), state->user_agent);
  std::weak_ptr<State> weak = state;
  route_engine_events(state->web_view.Get(), State::controller_of(weak),
                      static_cast<bool>(state->hooks->posted_message), [weak] {
                        if (auto held = weak.lock()) held->browser_gone();
                      });
  route_accelerator_keys(controller, State::controller_of(weak));
  route_new_windows(
      state->web_view.Get(), State::controller_of(weak),
      [weak]() {
        auto held = weak.lock();
        OpenerSession session;
        if (!held) return session;
        session.environment = held->environment;
        session.private_profile = held->private_profile;
        session.private_browsing = held->private_browsing;
        session.user_agent = held->user_agent;
        return session;
      },
      state->open_popup, state->post_to_loop);
  route_popup_window_events(state->web_view.Get(), State::controller_of(weak), state->title_changed,
                            state->close_requested);
  route_downloads(state->web_view.Get(), State::controller_of(weak));
  route_permission_requests(
      state->web_view.Get(), State::controller_of(weak),
      [weak](std::string question, std::function<void(bool)> answered) {
        auto held = weak.lock();
        if (!held) return answered(false);
        // From the loop, not inside the runtime's event handler: the dialog runs a message loop.
        held->post_to_loop([weak, question = std::move(question), answered = std::move(answered)] {
          auto state = weak.lock();
          if (!state || state->closed) return answered(false);
          ask_permission_in_dialog(state->parent, question, answered);
        });
      });
  register_page_scripts(state->web_view.Get(), *state->hooks, state->labels,
                        [state](HRESULT registered) { scripts_registered(state, registered); });
  // A pop-up's requests are served once it is the page's new window (NewWindowTarget::adopt).
  if (!state->new_window) serve_requests(state);
  state->fit();
  controller->put_IsVisible(TRUE);
  if (state->focus_wanted || GetFocus() == state->parent) state->move_focus();
  state->focus_wanted = false;
}

void with_environment(const std::shared_ptr<State>& state) {
  the_runtime()->with_environment(
      state->profile_folder,
      [state](ICoreWebView2Environment* environment) { create_controller(state, environment); });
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
      // A pop-up keeps its opener's private profile; every other private window gets its own.
      if (state->private_profile.empty()) state->private_profile = next_private_profile_name();
      const HRESULT named = options->put_ProfileName(state->private_profile.c_str());
      if (FAILED(named)) {
        report_web_view_failure(*state, "erhält kein eigenes privates Profil", named);
        state->new_window.reset();
        return;
      }
    }
    const HRESULT started =
        env10->CreateCoreWebView2ControllerWithOptions(state->parent, options.Get(), handler.Get());
    if (FAILED(started)) controller_refused(*state, started);
    return;
  }
  // A runtime without controller options cannot browse privately: a private window gets no web
  // view rather than one that writes to the persistent profile.
  if (state->private_browsing) {
    std::fputs("the web view runtime cannot create a private web view\n", stderr);
    state->new_window.reset();
    return;
  }
  const HRESULT started = env->CreateCoreWebView2Controller(state->parent, handler.Get());
  if (FAILED(started)) controller_refused(*state, started);
}

class EngineWebView final : public WebViewHost {
 public:
  explicit EngineWebView(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~EngineWebView() override {
    // The hooks hear that the web view has gone before any new window can take its label.
    state_->decisions->closed();
    state_->closed = true;
    state_->retry_timer.stop();
    state_->network_watch.reset();
    stop_serving(*state_, true);
    if (state_->controller) state_->controller->Close();
    state_->web_view.Reset();
    state_->controller.Reset();
  }

  void fit_to(const RECT& client_area) override {
    state_->bounds = client_area;
    state_->fit();
  }

  Result<void> navigate(std::string_view url) override {
    state_->decisions->load_own(std::string(url));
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

  void return_to_start() override {
    if (state_->decisions) state_->decisions->return_to_start();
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
  state->labels = setup.context;
  state->user_agent = setup.description->user_agent;
  state->private_browsing = setup.description->private_browsing;
  state->profile_folder = setup.profile_folder;
  state->hooks = setup.hooks;
  state->post_to_loop = setup.post_to_loop;
  state->decisions =
      std::make_unique<WebViewController>(setup.context, setup.hooks, setup.erp_origin, state.get(),
                                          WebViewRole{setup.new_window != nullptr, true, true});
  GetClientRect(setup.parent, &state->bounds);
  state->open_popup = setup.open_popup;
  state->title_changed = setup.title_changed;
  state->close_requested = setup.close_requested;
  state->show_notice = setup.show_download_notice;
  state->show_foreign_page = setup.show_foreign_page_notice;
  if (setup.new_window) {
    // A pop-up: created in its opener's environment with its opener's profile, not navigated.
    state->new_window = setup.new_window;
    state->private_profile = setup.new_window->private_profile;
    if (!setup.new_window->inherited_origin.empty())
      state->decisions->inherit_origin(setup.new_window->inherited_origin);
    create_controller(state, setup.new_window->environment.Get());
  } else {
    // The window's first page: kept by the driver until the web view is ready for it.
    state->decisions->load_own(setup.description->url);
    with_environment(state);
  }
  return std::unique_ptr<WebViewHost>(std::make_unique<EngineWebView>(std::move(state)));
}

}  // namespace tarmel::platform::win32
