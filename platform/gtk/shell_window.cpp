#include "platform/gtk/shell_window.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/gtk/page_bridge_plumbing.h"
#include "platform/gtk/web_view_driver.h"
#include "platform/web_view/display_text.h"
#include "platform/web_view/page_keys.h"
#include "platform/window_placement.h"

namespace tarmel::platform::gtk {
namespace {

int scaled(int logical, int scale) { return logical * scale; }

// The zoom keys: Control with plus ("=" and the keypad's plus too), minus or 0. Shift may be
// held, as plus is a shifted key on many layouts; Alt and Super may not.
std::optional<ZoomKey> zoom_key(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return std::nullopt;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return ZoomKey::In;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return ZoomKey::Out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ZoomKey::Reset;
    default:
      return std::nullopt;
  }
}

// The pressed key as the page key table names it: the key's name in lower case (the keypad's
// Enter as Enter) and the modifiers held.
Accelerator pressed_key(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  guint keyval = gdk_keyval_to_lower(event->keyval);
  if (keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) keyval = GDK_KEY_Return;
  const char* name = gdk_keyval_name(keyval);
  Accelerator key;
  key.control = modifiers & GDK_CONTROL_MASK;
  key.shift = modifiers & GDK_SHIFT_MASK;
  key.alt = modifiers & GDK_MOD1_MASK;
  key.super = modifiers & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
  key.key = name ? name : "";
  return key;
}

// The mouse's side buttons, as X numbers them: 8 back, 9 forward.
constexpr guint MOUSE_BACK_BUTTON = 8;
constexpr guint MOUSE_FORWARD_BUTTON = 9;

bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

}  // namespace

GdkPixbuf* pixbuf_from_icon(const Icon& icon) {
  std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

ShellWindow::ShellWindow(const WindowDescription& description, WebKitWebView* web_view,
                         const std::optional<Icon>& icon, std::function<void()> on_destroy)
    : web_view_(web_view),
      on_destroy_(std::move(on_destroy)),
      inner_size_(description.inner_size),
      min_inner_size_(description.min_inner_size),
      centered_(description.centered) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  set_title(description.title);
  gtk_window_set_decorated(window, description.decorations);
  gtk_window_set_default_size(window, description.inner_size.width, description.inner_size.height);
  if (icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from_icon(*icon)) {
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
    }
  }

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  // The web view's size request is the window's minimum web view area.
  gtk_widget_set_size_request(GTK_WIDGET(web_view_), description.min_inner_size.width,
                              description.min_inner_size.height);
  // Packed from the end first: the bottom row, below the web view.
  find_bar_ = std::make_unique<FindBar>(web_view_);
  gtk_box_pack_end(GTK_BOX(box_), find_bar_->widget(), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  // Packed from the end after the web view, so it sits right above it.
  download_notice_ = std::make_unique<DownloadNotice>();
  gtk_box_pack_end(GTK_BOX(box_), download_notice_->widget(), FALSE, FALSE, 0);
  origin_notice_ = std::make_unique<PageOriginNotice>([this] {
    if (WebViewController* controller = controller_of(web_view_)) controller->return_to_start();
  });
  gtk_box_pack_end(GTK_BOX(box_), origin_notice_->foreign_page_widget(), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box_), origin_notice_->fullscreen_widget(), FALSE, FALSE, 0);
  // A page in fullscreen still shows whose it is and how to leave (the engine leaves on Esc).
  g_signal_connect(web_view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(web_view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  // Above the notice: a page's permission question.
  permission_question_ = std::make_unique<PermissionQuestion>();
  gtk_box_pack_end(GTK_BOX(box_), permission_question_->widget(), FALSE, FALSE, 0);

  destroy_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy_signal), this);
  if (centered_) g_signal_connect(window_, "map-event", G_CALLBACK(on_first_map), this);
  // The zoom and page keys reach the window before its focused web view or find bar, as the
  // menu's accelerators do.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(web_view_, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  gtk_widget_show_all(box_);
}

void ShellWindow::present() {
  if (centered_) place_on_work_area();
  gtk_widget_show(window_);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  gtk_window_present(GTK_WINDOW(window_));
}

void ShellWindow::place(const ScreenRectangle& area) {
  gtk_window_set_default_size(GTK_WINDOW(window_), area.width, area.height);
  gtk_window_resize(GTK_WINDOW(window_), area.width, area.height);
  gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
}

// The signals are connected to the window and its web view, which the ShellWindow outlives.
gboolean ShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  if (const std::optional<ZoomKey> key = zoom_key(event)) {
    if (WebViewController* controller = controller_of(window->web_view_))
      controller->zoom_key(*key);
    return TRUE;
  }
  const std::optional<PageKeyAction> action = page_key_action(
      pressed_key(event), {window->find_bar_->is_open(), window->find_bar_->field_has_focus()});
  return action && window->page_key(*action);
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == MOUSE_BACK_BUTTON)
    return static_cast<ShellWindow*>(self)->page_key(PageKeyAction::Back);
  if (event->button == MOUSE_FORWARD_BUTTON)
    return static_cast<ShellWindow*>(self)->page_key(PageKeyAction::Forward);
  return FALSE;
}

bool ShellWindow::page_key(PageKeyAction action) {
  WebViewController* controller = controller_of(web_view_);
  if (!controller) return false;
  switch (controller->page_key(action)) {
    case PageKeyOutcome::Engine:
      return false;
    case PageKeyOutcome::Taken:
      return true;
    case PageKeyOutcome::Shell:
      break;
  }
  switch (action) {
    case PageKeyAction::OpenFind:
      find_bar_->open();
      break;
    case PageKeyAction::FindNext:
      find_bar_->step(true);
      break;
    case PageKeyAction::FindPrevious:
      find_bar_->step(false);
      break;
    case PageKeyAction::CloseFind:
      find_bar_->close();
      break;
    case PageKeyAction::Reload:
      webkit_web_view_reload(web_view_);
      break;
    case PageKeyAction::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(web_view_);
      break;
    case PageKeyAction::Back:
      if (webkit_web_view_can_go_back(web_view_)) webkit_web_view_go_back(web_view_);
      break;
    case PageKeyAction::Forward:
      if (webkit_web_view_can_go_forward(web_view_)) webkit_web_view_go_forward(web_view_);
      break;
  }
  return true;
}

// Another document: the find bar's marks and count belonged to the one before.
void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(self)->find_bar_->close();
}

// Ctrl+wheel zooms: one step per notch (smooth scrolling adds up to notches); the page does
// not scroll meanwhile.
gboolean ShellWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  auto* window = static_cast<ShellWindow*>(self);
  int notches = 0;  // > 0: towards the user (zoom out)
  if (event->direction == GDK_SCROLL_UP) notches = -1;
  if (event->direction == GDK_SCROLL_DOWN) notches = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    window->unspent_zoom_scroll_ += event->delta_y;
    notches = static_cast<int>(window->unspent_zoom_scroll_);
    window->unspent_zoom_scroll_ -= notches;
  }
  if (WebViewController* controller = controller_of(window->web_view_))
    controller->zoom_notches(notches);
  return TRUE;
}

ShellWindow::~ShellWindow() {
  if (window_) {
    g_signal_handler_disconnect(window_, destroy_handler_);
    gtk_widget_destroy(window_);
  }
}

void ShellWindow::on_destroy_signal(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->window_ = nullptr;
  if (window->on_destroy_) window->on_destroy_();
}

void ShellWindow::attach_menu_bar(GtkWidget* bar, GtkAccelGroup* accel_group) {
  menu_bar_ = bar;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_window_add_accel_group(GTK_WINDOW(window_), accel_group);
  int minimum = 0;
  gtk_widget_get_preferred_height(bar, &minimum, &menu_bar_height_);
  if (centered_) {
    // A window not yet shown is placed, menu bar included, when it is.
    if (gtk_widget_get_visible(window_)) place_on_work_area();
    return;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_resize(GTK_WINDOW(window_), width, height + menu_bar_height_);
}

// The window manager has framed the window now: it is placed again with its real frame.
gboolean ShellWindow::on_first_map(GtkWidget* widget, GdkEvent*, gpointer self) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), self);
  static_cast<ShellWindow*>(self)->place_on_work_area();
  return FALSE;
}

// The monitor that the window is on once shown, and before that the one it opens on: the
// primary monitor.
GdkMonitor* ShellWindow::monitor() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk = gdk_window();
  if (gdk && gdk_window_is_visible(gdk))
    if (GdkMonitor* shown_on = gdk_display_get_monitor_at_window(display, gdk)) return shown_on;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

LogicalSize ShellWindow::frame_size() const {
  GdkWindow* gdk = gdk_window();
  if (!gdk || !gdk_window_is_visible(gdk)) return {};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {std::max(0, frame.width - gdk_window_get_width(gdk)),
          std::max(0, frame.height - gdk_window_get_height(gdk))};
}

// Centres the window on its monitor's work area and keeps it there: the web view area gets the
// requested size, less what the work area lacks, never less than the minimum.
void ShellWindow::place_on_work_area() {
  GdkMonitor* on = monitor();
  if (!on) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(on, &area);
  const int scale = gdk_monitor_get_scale_factor(on);
  const LogicalSize frame = frame_size();
  const WindowPlacement placed = centred_on_work_area(
      {inner_size_.width, inner_size_.height + menu_bar_height_},
      {min_inner_size_.width, min_inner_size_.height + menu_bar_height_}, scale,
      {frame.width * scale, frame.height * scale},
      {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}});
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_resize(window, placed.inner_size.width / scale, placed.inner_size.height / scale);
  gtk_window_move(window, placed.outer_position.x / scale, placed.outer_position.y / scale);
}

ScreenRectangle ShellWindow::work_area() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk = gdk_window()) monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

ScreenRectangle ShellWindow::logical_place() const {
  ScreenRectangle place;
  gtk_window_get_position(GTK_WINDOW(window_), &place.x, &place.y);
  if (GdkWindow* gdk = gdk_window(); gdk && gdk_window_is_visible(gdk)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    place.x = frame.x;
    place.y = frame.y;
  }
  gtk_window_get_size(GTK_WINDOW(window_), &place.width, &place.height);
  return place;
}

LogicalSize ShellWindow::logical_size() const {
  LogicalSize size;
  gtk_window_get_size(GTK_WINDOW(window_), &size.width, &size.height);
  return size;
}

void ShellWindow::show() {
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
}

void ShellWindow::focus() { gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME); }

// The window gets the delete event that its close button sends, once, from the loop. GTK's own
// gtk_window_close() queues one more event for every call and keeps no reference on the
// window, so a second call, or a close by the window manager meanwhile, left events behind
// that reached the destroyed window.
void ShellWindow::close() {
  if (close_requested_) return;
  close_requested_ = true;
  if (!gtk_widget_get_realized(window_)) return gtk_widget_destroy(window_);  // never shown
  g_idle_add_full(G_PRIORITY_DEFAULT, send_delete_event, g_object_ref(window_), g_object_unref);
}

gboolean ShellWindow::send_delete_event(gpointer widget) {
  // A window destroyed meanwhile is no longer realized, and has nothing left to close.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(widget));
  if (!gdk || !gtk_widget_get_realized(GTK_WIDGET(widget))) return G_SOURCE_REMOVE;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gdk));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  return G_SOURCE_REMOVE;
}

void ShellWindow::load(const char* url) { load_own_uri(web_view_, url); }

void ShellWindow::evaluate_script(const char* script) {
  webkit_web_view_evaluate_javascript(web_view_, script, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void ShellWindow::toggle_maximize() {
  GtkWindow* window = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

void ShellWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

void ShellWindow::toggle_devtools() {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(web_view_);
  if (webkit_web_inspector_get_web_view(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
}

void ShellWindow::set_title(std::string_view title) {
  title_ = title;
  show_title();
}

void ShellWindow::show_title() {
  const std::string shown = foreign_page_ ? foreign_page_title(title_, *foreign_page_) : title_;
  gtk_window_set_title(GTK_WINDOW(window_), text_for_display(shown).c_str());
}

void ShellWindow::show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice) {
  foreign_page_ = notice;
  origin_notice_->show_foreign_page(notice);
  show_title();
}

// The signals are connected to the web view, which the ShellWindow outlives. Each lets the
// engine go on with its own handling.
gboolean ShellWindow::on_enter_fullscreen(WebKitWebView* web_view, gpointer self) {
  if (const WebViewController* controller = controller_of(web_view))
    static_cast<ShellWindow*>(self)->origin_notice_->show_fullscreen(
        controller->fullscreen_notice());
  return FALSE;
}

gboolean ShellWindow::on_leave_fullscreen(WebKitWebView*, gpointer self) {
  static_cast<ShellWindow*>(self)->origin_notice_->show_fullscreen(std::nullopt);
  return FALSE;
}

void ShellWindow::follow_document_title() {
  g_signal_connect(web_view_, "notify::title", G_CALLBACK(on_document_title), this);
}

void ShellWindow::title_from_document() { on_document_title(web_view_, nullptr, this); }

// The signal is connected to the web view, which the ShellWindow outlives.
void ShellWindow::on_document_title(WebKitWebView* web_view, GParamSpec*, gpointer self) {
  const char* title = webkit_web_view_get_title(web_view);
  const WebViewController* controller = controller_of(web_view);
  if (!controller) return;
  static_cast<ShellWindow*>(self)->set_title(controller->popup_title(title ? title : ""));
}

void ShellWindow::ask_permission(const std::string& question, PermissionAnswered answered) {
  permission_question_->ask(question, std::move(answered));
}

void ShellWindow::show_download_notice(const DownloadNoticeText& notice) {
  download_notice_->show(notice);
}

GdkWindow* ShellWindow::gdk_window() const { return gtk_widget_get_window(window_); }

WindowState ShellWindow::state() const {
  GtkWindow* window = GTK_WINDOW(window_);
  WindowState state;
  state.title = title_;
  int scale = gtk_widget_get_scale_factor(window_);
  state.scale_factor = scale;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {scaled(width, scale), scaled(height, scale)};
  state.outer_size = state.inner_size;
  if (GdkWindow* gdk = gdk_window()) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    state.inner_position = {scaled(x, scale), scaled(y, scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_position = {scaled(frame.x, scale), scaled(frame.y, scale)};
    state.outer_size = {scaled(frame.width, scale), scaled(frame.height, scale)};
    GdkWindowState flags = gdk_window_get_state(gdk);
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
  }
  state.maximized = gtk_window_is_maximized(window);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(window_);
  state.enabled = gtk_widget_get_sensitive(window_);
  state.theme = prefers_dark_theme() ? Theme::Dark : Theme::Light;
  return state;
}

WebViewState ShellWindow::web_view_state() const {
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(web_view_), &allocation);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(web_view_));
  return WebViewState{{scaled(allocation.x, scale), scaled(allocation.y, scale)},
                      {scaled(allocation.width, scale), scaled(allocation.height, scale)}};
}

}  // namespace tarmel::platform::gtk
