#include "platform/gtk/gtk_window_shell.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/gtk/display_queries.h"
#include "platform/gtk/page_bridge_plumbing.h"
#include "platform/gtk/posted_message_channel.h"
#include "platform/gtk/web_view_driver.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/popup_window.h"
#include "platform/window_creation_check.h"

namespace tarmel::platform::gtk {
namespace {

Error window_not_found(std::string_view label) {
  return Error{"window not found: " + std::string(label)};
}

// Runs a posted task once on the loop thread, then frees it.
gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// A pop-up that a page asked for, from the request until the window closes. The engine does not
// say which frame asked: the window is held unseen, its navigations waiting, until the web
// process extension has told the origin that its first document took from the frame that asked;
// then it is judged by that origin, and shown or closed unseen.
struct GtkWindowShell::PopupOpening {
  std::string label;
  std::string opener_label;
  NewWindowRequest request;  // its opener's origin still unknown
  LogicalSize fallback;      // the opener's size
  // The opener's frame: the pop-up has none before it is shown, and the same window manager
  // gives it the same one.
  LogicalSize frame;
  ScreenRectangle work_area;
  ScreenRectangle opener_place;  // the opener's frame corner and inner size
  // Where and how large the page asked the window to be, once the engine has said so.
  std::optional<ScreenRectangle> asked_place;
  bool admitted = false;
  std::string origin;  // the admitted window's first document's
  // Navigations of the window's pages waiting for the judgement; each holds a reference.
  std::vector<WebKitPolicyDecision*> held_navigations;
  gulong hold_handler = 0;

  // Lets the waiting navigations go on (`go`) or refuses them, and waits for no more.
  void release_navigations(WebKitWebView* web_view, bool go) {
    if (hold_handler) g_signal_handler_disconnect(web_view, hold_handler);
    hold_handler = 0;
    for (WebKitPolicyDecision* decision : held_navigations) {
      if (go)
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
    held_navigations.clear();
  }
};

GtkWindowShell::GtkWindowShell(ApplicationSettings settings)
    : settings_(std::move(settings)),
      web_views_(settings_.identifier, settings_.trusted_certificate, settings_.erp_origin,
                 {[this](WebKitWebView* web_view, const DownloadNoticeText& notice) {
                    show_download_notice(web_view, notice);
                  },
                  [this](WebKitWebView* web_view, const std::optional<ForeignPageNotice>& notice) {
                    for (auto& [label, window] : windows_)
                      if (window->holds(web_view)) return window->show_foreign_page_notice(notice);
                  }},
                 [this](WebKitWebView* web_view, const std::string& question,
                        PermissionAnswered answered) {
                   ask_permission(web_view, question, std::move(answered));
                 }),
      loop_(g_main_loop_new(nullptr, FALSE)) {
  menu_callbacks_.command = [this](const std::string& id) {
    if (menu_handler_) menu_handler_(*this, id);
  };
  menu_callbacks_.quit = [this] { quit(0); };
}

GtkWindowShell::~GtkWindowShell() {
  tray_.reset();
  windows_.clear();
  g_main_loop_unref(loop_);
}

void GtkWindowShell::set_web_view_hooks(WebViewHooks hooks) {
  web_views_.set_hooks(std::move(hooks));
}

int GtkWindowShell::run_loop() {
  g_main_loop_run(loop_);
  return exit_code_;
}

void GtkWindowShell::quit(int code) {
  exit_code_ = code;
  g_main_loop_quit(loop_);
}

std::optional<WindowShellCensus> GtkWindowShell::census() const {
  GList* toplevels = gtk_window_list_toplevels();
  WindowShellCensus census;
  census.windows = windows_.size();
  census.toplevels = g_list_length(toplevels);
  census.web_views = web_views_.web_views_alive();
  census.web_contexts = web_views_.web_contexts_alive();
  census.popups = popups_.size();
  g_list_free(toplevels);
  return census;
}

void GtkWindowShell::post_to_loop(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  free_task);
}

ShellWindow* GtkWindowShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<ShellWindow*> GtkWindowShell::find_or_error(std::string_view label) const {
  if (ShellWindow* window = find(label)) return window;
  return window_not_found(label);
}

Result<void> GtkWindowShell::create_window(const WindowDescription& description) {
  if (auto refusal = check_window_creation(description.label, description.url,
                                           find(description.label) != nullptr);
      !refusal)
    return refusal;

  WebKitWebView* web_view = web_views_.create(description);
  std::string label = description.label;
  ShellWindow& created =
      keep(label, std::make_unique<ShellWindow>(description, web_view, settings_.window_icon,
                                                [this, label] { window_destroyed(label); }));
  allow_popups(web_view);
  if (app_menu_) attach_app_menu(created);
  created.load(description.url.c_str());
  if (holding_new_windows_)
    held_windows_.push_back(label);
  else
    created.present();
  return success();
}

ShellWindow& GtkWindowShell::keep(const std::string& label, std::unique_ptr<ShellWindow> window) {
  ShellWindow& kept = *window;
  windows_.emplace(label, std::move(window));
  window_order_.push_back(label);
  return kept;
}

void GtkWindowShell::allow_popups(WebKitWebView* web_view) {
  g_signal_connect(web_view, "create", G_CALLBACK(on_create), this);
}

GtkWidget* GtkWindowShell::on_create(WebKitWebView* opener, WebKitNavigationAction* action,
                                     gpointer self) {
  WebKitWebView* popup = static_cast<GtkWindowShell*>(self)->open_popup(opener, action);
  return popup ? GTK_WIDGET(popup) : nullptr;
}

// The pop-up is a window of the shell under a label of its own, so the page bridge judges its
// pages by their own address; it has no menu bar. The engine loads the requested address into
// it (or leaves a blank one to the page that writes into it) and says when to show it.
//
// The engine does not say which frame of the opener asked, and every frame's request comes
// here as the opener web view's. So the window is made, held unseen with its navigations
// waiting, and judged once the web process extension tells the origin its first document took
// from the frame that asked (judge_popup). The engine's own pop-up rule is off (every web view
// lets scripts open windows), so this is the one place that refuses a script-opened window.
WebKitWebView* GtkWindowShell::open_popup(WebKitWebView* opener, WebKitNavigationAction* action) {
  const char* requested = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = requested ? requested : "";
  WebViewController* controller = controller_of(opener);
  const std::string opener_label = web_view_context(opener).window_label;
  ShellWindow* opener_window = find(opener_label);
  if (!controller || !opener_window) return nullptr;
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  // What the page around every frame may not open, no frame of it opens either: refused at once,
  // so the page's window.open gives null, as before the engine made anything.
  if (const PopupAdmission around =
          admit_popup({uri, controller->shown_origin(), gesture}, settings_.erp_origin);
      !around.open) {
    std::fputs(around.refusal_line.c_str(), stderr);
    return nullptr;
  }
  if (!controller->popup_may_be_held()) return nullptr;
  WindowDescription description;
  description.label = popup_labels_.next([this](std::string_view label) { return find(label); });
  description.url = uri;
  // Named by its own address until its document has a title (a blank window: "Dokument" until
  // its origin is known), never by the opener's title: a pop-up of a foreign frame does not pass
  // for the ERP's window.
  description.title = popup_title("", uri, "", settings_.erp_origin);
  description.inner_size = opener_window->logical_size();
  WebKitWebView* web_view = web_views_.create_related(opener, description.label);
  const std::string label = description.label;
  auto opening = std::make_unique<PopupOpening>();
  opening->label = label;
  opening->opener_label = opener_label;
  opening->request = {uri, "", gesture, {}};
  opening->fallback = description.inner_size;
  opening->frame = opener_window->frame_size();
  opening->work_area = opener_window->work_area();
  opening->opener_place = opener_window->logical_place();
  // After the page bridge's own handler, which refuses what no window may show.
  opening->hold_handler =
      g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_held_popup_policy), opening.get());
  popups_.emplace(label, std::move(opening));
  ShellWindow& popup =
      keep(label, std::make_unique<ShellWindow>(description, web_view, settings_.window_icon,
                                                [this, label] { window_destroyed(label); }));
  popup.follow_document_title();
  allow_popups(web_view);
  g_signal_connect(web_view, "ready-to-show", G_CALLBACK(on_popup_ready), this);
  g_signal_connect(web_view, "close", G_CALLBACK(on_popup_close), this);
  // Asked once the engine has the new page: the request's reply comes only after this returns.
  post_to_loop([this, label] {
    ShellWindow* window = find(label);
    if (!window) return;
    webkit_web_view_send_message_to_page(
        window->web_view(), webkit_user_message_new(CREATOR_ORIGIN_MESSAGE_NAME, nullptr), nullptr,
        on_creator_origin, this);
  });
  return web_view;
}

gboolean GtkWindowShell::on_held_popup_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                              WebKitPolicyDecisionType type, gpointer opening) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  static_cast<PopupOpening*>(opening)->held_navigations.push_back(
      WEBKIT_POLICY_DECISION(g_object_ref(decision)));
  return TRUE;
}

// The extension's answer; without one (no extension, the page gone), the origin is opaque and
// the window is judged as a foreign page's.
void GtkWindowShell::on_creator_origin(GObject* web_view, GAsyncResult* result, gpointer self) {
  std::string origin = "null";
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(web_view), result, nullptr);
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(CREATOR_ORIGIN_REPLY_FORMAT))) {
      const char* text = nullptr;
      g_variant_get(parameters, "(&s)", &text);
      origin = text;
    }
    g_object_unref(reply);
  }
  static_cast<GtkWindowShell*>(self)->judge_popup(
      web_view_context(WEBKIT_WEB_VIEW(web_view)).window_label, origin);
}

void GtkWindowShell::judge_popup(const std::string& label, const std::string& creator_origin) {
  auto found = popups_.find(label);
  ShellWindow* window = find(label);
  if (found == popups_.end() || !window || found->second->admitted) return;
  PopupOpening& opening = *found->second;
  ShellWindow* opener = find(opening.opener_label);
  WebViewController* controller = opener ? controller_of(opener->web_view()) : nullptr;
  NewWindowRequest request = opening.request;
  request.opener_origin = creator_origin;
  const NewWindowAnswer answer =
      controller ? controller->held_popup_judged(request) : NewWindowAnswer{};
  if (!answer.open) {
    // Its place among the opener's pop-ups is given back already; it closes unseen.
    opening.release_navigations(window->web_view(), false);
    popups_.erase(found);
    window->close();
    return;
  }
  opening.admitted = true;
  opening.origin = answer.origin;
  // Before the window's navigations go on: the page lets go of its opener and its name while it
  // still shows the first, blank document.
  if (!answer.keeps_opener)
    webkit_web_view_send_message_to_page(
        window->web_view(), webkit_user_message_new(FORGET_OPENER_MESSAGE_NAME, nullptr), nullptr,
        nullptr, nullptr);
  if (WebViewController* popup_controller = controller_of(window->web_view());
      popup_controller && is_blank_document(opening.request.url))
    popup_controller->inherit_origin(answer.origin);
  // The page may have titled the blank document while the window was held, when its origin was
  // not known yet: the title is made again with it.
  window->title_from_document();
  opening.release_navigations(window->web_view(), true);
  show_popup_when_due(opening);
}

void GtkWindowShell::on_popup_ready(WebKitWebView* web_view, gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  auto found = shell->popups_.find(web_view_context(web_view).window_label);
  if (found == shell->popups_.end()) return;
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view), &geometry);
  found->second->asked_place =
      ScreenRectangle{geometry.x, geometry.y, geometry.width, geometry.height};
  shell->show_popup_when_due(*found->second);
}

// A pop-up of another origin than the ERP's keeps off its opener's place.
void GtkWindowShell::show_popup_when_due(PopupOpening& opening) {
  ShellWindow* window = find(opening.label);
  if (!window || !opening.admitted || !opening.asked_place) return;
  ScreenRectangle placed =
      place_popup(*opening.asked_place, opening.fallback, opening.frame, opening.work_area);
  if (!is_erp_origin(opening.origin, settings_.erp_origin))
    placed = keep_off_opener(placed, opening.opener_place, opening.frame, opening.work_area);
  window->place(placed);
  window->present();
}

// The page called window.close(); the engine allows it only in a window that a script opened.
void GtkWindowShell::on_popup_close(WebKitWebView* web_view, gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  if (ShellWindow* window = shell->find(web_view_context(web_view).window_label)) window->close();
}

void GtkWindowShell::hold_new_windows() { holding_new_windows_ = true; }

void GtkWindowShell::present_held_windows() {
  holding_new_windows_ = false;
  for (const std::string& label : held_windows_)
    if (ShellWindow* window = find(label)) window->present();
  held_windows_.clear();
}

// GTK has destroyed the window. Its record goes at once, so the label is free; the close
// callbacks and the check for the last window run right after, on the loop.
void GtkWindowShell::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::shared_ptr<ShellWindow> gone(std::move(it->second));
  windows_.erase(it);
  if (auto popup = popups_.find(label); popup != popups_.end()) {
    popup->second->release_navigations(gone->web_view(), false);
    if (ShellWindow* opener = find(popup->second->opener_label))
      if (WebViewController* controller = controller_of(opener->web_view()))
        controller->popup_closed();
    popups_.erase(popup);
  }
  // Before any new window can take the label: nothing of the page bridge's stays for it.
  web_views_.closed(gone->web_view());
  window_order_.erase(std::remove(window_order_.begin(), window_order_.end(), label),
                      window_order_.end());
  post_to_loop([this, gone] {
    for (auto& callback : gone->on_gone) callback();
    // A close callback may have opened a window in place of the closed one.
    if (windows_.empty()) quit(0);
  });
}

// The notice goes to the window whose web view started the download, while it is open.
void GtkWindowShell::show_download_notice(const WebKitWebView* web_view,
                                          const DownloadNoticeText& notice) {
  for (auto& [label, window] : windows_)
    if (window->holds(web_view)) return window->show_download_notice(notice);
}

// The question goes to the window that shows the asking web view, while it is open; a web view
// that no window shows yet (a pop-up held until it is judged) gets no question, and its request
// is denied.
void GtkWindowShell::ask_permission(const WebKitWebView* web_view, const std::string& question,
                                    PermissionAnswered answered) {
  for (auto& [label, window] : windows_)
    if (window->holds(web_view)) return window->ask_permission(question, std::move(answered));
}

bool GtkWindowShell::has_window(std::string_view label) const { return find(label) != nullptr; }

std::vector<std::string> GtkWindowShell::window_labels() const { return window_order_; }

Result<void> GtkWindowShell::show_window(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->show();
  return success();
}

Result<void> GtkWindowShell::focus_window(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->focus();
  return success();
}

Result<void> GtkWindowShell::close_window(std::string_view label, std::function<void()> on_gone) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  if (on_gone) (*window)->on_gone.push_back(std::move(on_gone));
  (*window)->close();
  return success();
}

Result<void> GtkWindowShell::navigate(std::string_view label, std::string_view url) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->load(std::string(url).c_str());
  return success();
}

Result<void> GtkWindowShell::evaluate_script(std::string_view label, std::string_view script) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->evaluate_script(std::string(script).c_str());
  return success();
}

std::optional<WindowState> GtkWindowShell::window_state(std::string_view label) const {
  if (ShellWindow* window = find(label)) return window->state();
  return std::nullopt;
}

std::optional<WebViewState> GtkWindowShell::web_view_state(std::string_view label) const {
  if (ShellWindow* window = find(label)) return window->web_view_state();
  return std::nullopt;
}

std::vector<Monitor> GtkWindowShell::monitors() const { return all_monitors(); }

std::optional<Monitor> GtkWindowShell::primary_monitor() const {
  return primary_monitor_of_display();
}

std::optional<Monitor> GtkWindowShell::monitor_of_window(std::string_view label) const {
  if (ShellWindow* window = find(label)) return monitor_at_window(window->gdk_window());
  return std::nullopt;
}

std::optional<PhysicalPosition> GtkWindowShell::cursor_position() const {
  return pointer_position();
}

Result<void> GtkWindowShell::toggle_maximize(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->toggle_maximize();
  return success();
}

Result<void> GtkWindowShell::start_dragging(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->start_dragging();
  return success();
}

Result<void> GtkWindowShell::toggle_devtools(std::string_view label) {
  auto window = find_or_error(label);
  if (!window) return window.error();
  (*window)->toggle_devtools();
  return success();
}

void GtkWindowShell::attach_app_menu(ShellWindow& window) {
  GtkAccelGroup* accel_group = gtk_accel_group_new();
  window.attach_menu_bar(build_menu_bar(*app_menu_, accel_group, &menu_callbacks_), accel_group);
  g_object_unref(accel_group);
}

Result<void> GtkWindowShell::install_app_menu(const MenuBar& menu) {
  app_menu_ = menu;
  for (const std::string& label : window_order_) {
    ShellWindow& window = *windows_.at(label);
    if (!window.has_menu_bar()) attach_app_menu(window);
  }
  return success();
}

void GtkWindowShell::set_menu_event_handler(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
}

Result<void> GtkWindowShell::create_tray_entry(const TrayDescription& description,
                                               TrayEventHandler handler) {
  tray_handler_ = std::move(handler);
  tray_ = std::make_unique<TrayEntry>(settings_.identifier, description.tooltip,
                                      settings_.window_icon, [this](const TrayEvent& event) {
                                        if (tray_handler_) tray_handler_(*this, event);
                                      });
  return success();
}

}  // namespace tarmel::platform::gtk
