// One top-level window of the shell and the web view inside it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/web_view/popup_window.h"
#include "platform/web_view/web_view_controller.h"
#include "platform/win32/web_view_host.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

// What a window reports to the window shell, on the loop thread.
struct ShellWindowEvents {
  // A menu item or an accelerator of the window's menu bar was chosen.
  std::function<void(UINT command_id)> command;
  // The native window is gone; the ShellWindow may be deleted once this returns.
  std::function<void()> destroyed;
};

class ShellWindow {
 public:
  // Creates the window hidden, sized, placed and titled from `description`, and its web view;
  // `show` then makes it visible and focused.
  static Result<std::unique_ptr<ShellWindow>> create(const WindowDescription& description,
                                                     WebViewSetup web_view,
                                                     ShellWindowEvents events);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  HWND handle() const { return window_; }
  WebViewHost& web_view() { return *web_view_; }

  // Gives the window a menu bar; the client area keeps its size, and a centred window is
  // placed again on its work area.
  void set_menu_bar(HMENU menu);
  // The client area's size in logical pixels.
  LogicalSize logical_client_size() const;
  // Where the window is, in logical pixels: its frame's top-left corner and its client size.
  ScreenRectangle logical_place() const;
  // Places a pop-up where its page asked (platform/web_view/popup_window.h: `requested` in logical
  // pixels, 0 where not asked, `fallback` the size then), wholly on its monitor's work area;
  // kept off `opener` (logical_place) when given (keep_off_opener).
  void place_as_popup(const ScreenRectangle& requested, LogicalSize fallback,
                      const std::optional<ScreenRectangle>& keep_off);
  void set_title(const std::string& title);
  // Shows the download notice in a strip above the web view, in place of one shown before; the
  // web view gives up the strip's height until the person closes it.
  void show_download_notice(const DownloadNoticeText& notice);
  // While the window shows a foreign page (`notice`), a strip above the page (with the way back
  // to the ERP) and the title name its host; nullopt takes both away.
  void show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice);
  void show_and_focus();
  void show();
  void focus();
  // As the close button: the window is destroyed.
  void close();

 private:
  ShellWindow(const WindowDescription& description, ShellWindowEvents events);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  void keep_minimum_size(MINMAXINFO& limits) const;
  void fit_web_view();
  void notice_button(UINT id);
  void show_title();

  HWND window_ = nullptr;
  LogicalSize inner_size_;
  LogicalSize min_inner_size_;
  bool centered_ = false;
  ShellWindowEvents events_;
  std::unique_ptr<WebViewHost> web_view_;
  // The download notice: its text, its buttons, and what it tells of.
  HWND notice_text_ = nullptr;
  HWND notice_open_ = nullptr;
  HWND notice_show_in_folder_ = nullptr;
  HWND notice_close_ = nullptr;
  DownloadNoticeText notice_;
  // The foreign page's strip, and the title the window has besides it.
  HWND foreign_text_ = nullptr;
  HWND foreign_back_ = nullptr;
  std::optional<ForeignPageNotice> foreign_page_;
  std::string title_;
};

}  // namespace tarmel::platform::win32
