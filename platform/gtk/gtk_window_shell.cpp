#include "platform/gtk/gtk_window_shell.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/display_queries.h"
#include "platform/gtk/page_bridge_plumbing.h"
#include "platform/gtk/web_view_driver.h"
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

// What a pop-up's placement needs once the engine says how the page wants it shown.
struct GtkWindowShell::PopupOpening {
  GtkWindowShell* shell;
  std::string label;
  LogicalSize fallback;  // the opener's size
  ScreenRectangle work_area;
};

GtkWindowShell::GtkWindowShell(ApplicationSettings settings)
    : settings_(std::move(settings)),
      web_views_(settings_.identifier, settings_.trusted_certificate, settings_.erp_origin,
                 [this](WebKitWebView* web_view, const DownloadNoticeText& notice) {
                   show_download_notice(web_view, notice);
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
// it and says when to show it.
WebKitWebView* GtkWindowShell::open_popup(WebKitWebView* opener, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  WebViewController* controller = controller_of(opener);
  ShellWindow* opener_window = find(web_view_context(opener).window_label);
  if (!controller || !opener_window) return nullptr;
  const char* opener_uri = webkit_web_view_get_uri(opener);
  if (!controller
           ->new_window_requested({uri ? uri : "", opener_uri ? opener_uri : "",
                                   webkit_navigation_action_is_user_gesture(action) != FALSE})
           .open)
    return nullptr;
  WindowDescription description;
  description.label = popup_labels_.next([this](std::string_view label) { return find(label); });
  description.url = uri;
  // Named by its own address until its document has a title, never by the opener's title: a
  // pop-up of a foreign frame does not pass for the ERP's window.
  description.title = uri;
  description.inner_size = opener_window->logical_size();
  WebKitWebView* web_view = web_views_.create_related(opener, description.label);
  const std::string label = description.label;
  ShellWindow& popup =
      keep(label, std::make_unique<ShellWindow>(description, web_view, settings_.window_icon,
                                                [this, label] { window_destroyed(label); }));
  popup.follow_document_title();
  allow_popups(web_view);
  auto* opening = new PopupOpening{this, label, description.inner_size, opener_window->work_area()};
  g_signal_connect_data(
      web_view, "ready-to-show", G_CALLBACK(on_popup_ready), opening,
      [](gpointer data, GClosure*) { delete static_cast<PopupOpening*>(data); },
      static_cast<GConnectFlags>(0));
  g_signal_connect(web_view, "close", G_CALLBACK(on_popup_close), this);
  return web_view;
}

void GtkWindowShell::on_popup_ready(WebKitWebView* web_view, gpointer data) {
  const auto* opening = static_cast<const PopupOpening*>(data);
  ShellWindow* window = opening->shell->find(opening->label);
  if (!window) return;
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view), &geometry);
  window->place(place_popup({geometry.x, geometry.y, geometry.width, geometry.height},
                            opening->fallback, opening->work_area));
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
