// The window shell on GTK 3 + WebKitGTK: keeps the windows by label, the application menu
// and the tray entry, and runs the GLib main loop.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/gtk/menu_bar_builder.h"
#include "platform/gtk/shell_window.h"
#include "platform/gtk/tray_entry.h"
#include "platform/gtk/web_view_factory.h"
#include "platform/web_view/popup_window.h"
#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

class GtkWindowShell : public WindowShell {
 public:
  explicit GtkWindowShell(ApplicationSettings settings);
  ~GtkWindowShell() override;

  // Hooks for every web view created afterwards.
  void set_web_view_hooks(WebViewHooks hooks);

  // Runs the loop until `quit`; returns the code given to it.
  int run_loop();

  Result<void> create_window(const WindowDescription& description) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Result<void> show_window(std::string_view label) override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> close_window(std::string_view label, std::function<void()> on_gone) override;
  Result<void> navigate(std::string_view label, std::string_view url) override;
  Result<void> evaluate_script(std::string_view label, std::string_view script) override;
  std::optional<WindowState> window_state(std::string_view label) const override;
  std::optional<WebViewState> web_view_state(std::string_view label) const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<Monitor> monitor_of_window(std::string_view label) const override;
  std::optional<PhysicalPosition> cursor_position() const override;
  Result<void> toggle_maximize(std::string_view label) override;
  Result<void> start_dragging(std::string_view label) override;
  Result<void> toggle_devtools(std::string_view label) override;
  Result<void> install_app_menu(const MenuBar& menu) override;
  void set_menu_event_handler(MenuEventHandler handler) override;
  Result<void> create_tray_entry(const TrayDescription& description,
                                 TrayEventHandler handler) override;
  void post_to_loop(std::function<void()> task) override;
  void quit(int code) override;
  std::optional<WindowShellCensus> census() const override;

  // Windows created from now on are made but not shown until present_held_windows(), so a
  // start that fails half-way ends without showing any.
  void hold_new_windows();
  void present_held_windows();

 private:
  struct PopupOpening;

  ShellWindow* find(std::string_view label) const;
  ShellWindow& keep(const std::string& label, std::unique_ptr<ShellWindow> window);
  // Lets the pages of `web_view` open pop-up windows.
  void allow_popups(WebKitWebView* web_view);
  // A pop-up window for a page's new-window request, not yet shown; null when refused.
  WebKitWebView* open_popup(WebKitWebView* opener, WebKitNavigationAction* action);
  static GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer self);
  static void on_popup_ready(WebKitWebView* web_view, gpointer self);
  static void on_popup_close(WebKitWebView* web_view, gpointer self);
  static gboolean on_held_popup_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self);
  static void on_creator_origin(GObject* web_view, GAsyncResult* result, gpointer self);
  // The held pop-up `label` is judged now that its creator's origin is known.
  void judge_popup(const std::string& label, const std::string& creator_origin);
  // Places and shows the pop-up once it is both admitted and ready to be shown.
  void show_popup_when_due(PopupOpening& opening);
  Result<ShellWindow*> find_or_error(std::string_view label) const;
  void attach_app_menu(ShellWindow& window);
  void window_destroyed(const std::string& label);
  void show_download_notice(const WebKitWebView* web_view, const DownloadNoticeText& notice);
  void ask_permission(const WebKitWebView* web_view, const std::string& question,
                      PermissionAnswered answered);

  ApplicationSettings settings_;
  WebViewFactory web_views_;
  GMainLoop* loop_;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  std::vector<std::string> window_order_;
  bool holding_new_windows_ = false;
  std::vector<std::string> held_windows_;
  PopupLabels popup_labels_;
  // The pop-ups that pages opened, by label, from the page's request until they close.
  std::map<std::string, std::unique_ptr<PopupOpening>, std::less<>> popups_;
  std::optional<MenuBar> app_menu_;
  MenuEventHandler menu_handler_;
  MenuCallbacks menu_callbacks_;
  std::unique_ptr<TrayEntry> tray_;
  TrayEventHandler tray_handler_;
};

}  // namespace tarmel::platform::gtk
