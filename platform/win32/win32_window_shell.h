// The window shell on Win32: keeps the windows by label, the application menu and the tray
// entry, and runs the thread's message loop. A hidden window of its own receives the tasks
// posted to the loop, the tray entry's events, the TaskbarCreated broadcast and a later start's
// request to come forward.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/web_view/popup_window.h"
#include "platform/win32/app_menu.h"
#include "platform/win32/shell_window.h"
#include "platform/win32/tray_entry.h"
#include "platform/window_shell.h"

namespace tarmel::platform::win32 {

class Win32WindowShell : public WindowShell {
 public:
  explicit Win32WindowShell(ApplicationSettings settings);
  ~Win32WindowShell() override;

  // False when the loop's own window could not be created.
  bool ready() const { return loop_window_ != nullptr; }

  // Runs `handler` on the loop thread each time a later start hands over to this instance.
  void on_later_start(std::function<void()> handler);

  // Hooks for every web view created afterwards.
  void set_web_view_hooks(WebViewHooks hooks);

  // Windows created from now on are made but not shown until present_held_windows(), so a
  // failed set-up never shows the windows its earlier steps made.
  void hold_new_windows();
  void present_held_windows();

  // Runs the message loop until `quit`; returns the code given to it.
  int run_loop();

  // Destroys every window, and with it its web view; after the loop has ended.
  void close_every_window();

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

 private:
  struct OpenWindow {
    std::unique_ptr<ShellWindow> window;
    std::vector<std::function<void()>> on_gone;
  };

  static LRESULT CALLBACK loop_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_loop_message(UINT message, WPARAM w, LPARAM l);
  void run_posted_tasks();
  ShellWindow* find(std::string_view label) const;
  Result<ShellWindow*> find_or_error(std::string_view label) const;
  Result<void> attach_app_menu(ShellWindow& window);
  // A window of the shell and its web view; a pop-up's web view becomes `new_window`.
  Result<ShellWindow*> add_window(const WindowDescription& description,
                                  std::shared_ptr<NewWindowTarget> new_window);
  void open_popup(const std::string& opener_label, PopupRequest request);
  void menu_command(UINT command_id);
  void window_destroyed(const std::string& label);
  void oldest_window_owns_failure_notices() const;
  bool translate_accelerator(MSG& message);

  ApplicationSettings settings_;
  std::wstring profile_folder_;
  WebViewHooks web_view_hooks_;
  HWND loop_window_ = nullptr;
  UINT taskbar_created_ = 0;
  UINT later_start_ = 0;
  std::function<void()> later_start_handler_;
  std::map<std::string, OpenWindow, std::less<>> windows_;
  std::vector<std::string> window_order_;
  PopupLabels popup_labels_;
  bool holding_new_windows_ = false;
  std::vector<std::string> held_windows_;
  std::unique_ptr<AppMenu> app_menu_;
  MenuEventHandler menu_handler_;
  std::unique_ptr<TrayEntry> tray_;
  TrayEventHandler tray_handler_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace tarmel::platform::win32
