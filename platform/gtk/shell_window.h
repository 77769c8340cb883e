// One top-level window of the shell: a GtkWindow holding an optional menu bar, the strips that
// say whose page it shows, a page's permission question and the download notice above the one
// web view, and the find bar below it. The web view area, not the whole window, gets the
// requested sizes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/download_notice.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/page_origin_notice.h"
#include "platform/gtk/permission_question.h"
#include "platform/icon.h"
#include "platform/web_view/popup_window.h"
#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

class ShellWindow {
 public:
  // Builds the window around `web_view` (taken over) and shows it, focused. `on_destroy`
  // runs when GTK destroys the window.
  ShellWindow(const WindowDescription& description, WebKitWebView* web_view,
              const std::optional<Icon>& icon, std::function<void()> on_destroy);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  bool has_menu_bar() const { return menu_bar_ != nullptr; }
  // Puts `bar` above the web view and grows the window by the bar's height, so the web
  // view area keeps its size; a centred window is placed again. `accel_group` makes the bar's
  // accelerators work here.
  void attach_menu_bar(GtkWidget* bar, GtkAccelGroup* accel_group);

  // Shows the window for the first time, focused; a new window is not shown until then. A
  // centred window is placed on its monitor's work area then, and again once the window
  // manager has framed it.
  void present();
  // Gives the window this place and size (a pop-up, before it is presented).
  void place(const ScreenRectangle& area);
  void show();
  void focus();
  // As the close button, from the loop: the window is destroyed, unless something vetoes.
  // Closing a window again while its close is pending changes nothing.
  void close();
  void load(const char* url);
  void evaluate_script(const char* script);
  void toggle_maximize();
  void start_dragging();
  void toggle_devtools();
  void show_download_notice(const DownloadNoticeText& notice);
  // While the window shows a foreign page (`notice`), the strip above the page and the title
  // name its host; nullopt takes both away.
  void show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice);
  // Puts a page's permission question above the web view (permission_question.h).
  void ask_permission(const std::string& question, PermissionAnswered answered);
  // Sets the window's title. The title bar shows it cut to what it can hold; state() answers
  // it whole.
  void set_title(std::string_view title);
  // From now on the title is that of the web view's document, or its address while the
  // document has none, as its controller's popup_title says (a pop-up's: it names itself,
  // never its opener, and a foreign document is named with its host).
  void follow_document_title();
  // Titles the window by its document again, now: after what the title depends on besides
  // the document's own title changed (the origin its blank document took).
  void title_from_document();
  bool holds(const WebKitWebView* web_view) const { return web_view == web_view_; }
  WebKitWebView* web_view() const { return web_view_; }

  WindowState state() const;
  // The window's size in logical pixels, and the work area of its monitor (the primary
  // monitor's before it is shown).
  LogicalSize logical_size() const;
  ScreenRectangle work_area() const;
  // Where the window is, in logical pixels: its frame's top-left corner and its inner size.
  ScreenRectangle logical_place() const;
  // What the window manager's frame (borders, title bar) adds to the window, in logical
  // pixels; nothing until the window is framed.
  LogicalSize frame_size() const;
  WebViewState web_view_state() const;
  GdkWindow* gdk_window() const;

  // Close callbacks to run once the window is gone.
  std::vector<std::function<void()>> on_gone;

 private:
  static void on_destroy_signal(GtkWidget*, gpointer self);
  static void on_document_title(WebKitWebView* web_view, GParamSpec*, gpointer self);
  static gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer self);
  static gboolean send_delete_event(gpointer widget);
  GdkMonitor* monitor() const;
  void place_on_work_area();
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
  void show_title();
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // A page key (page_keys.h) or the mouse's back or forward button: handed to the web view's
  // controller, and carried out here where it leaves the key to the back end. False when the
  // key goes on to the engine.
  bool page_key(PageKeyAction action);

  GtkWidget* window_ = nullptr;
  std::string title_;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::unique_ptr<DownloadNotice> download_notice_;
  std::unique_ptr<PageOriginNotice> origin_notice_;
  std::optional<ForeignPageNotice> foreign_page_;
  std::unique_ptr<PermissionQuestion> permission_question_;
  std::unique_ptr<FindBar> find_bar_;
  std::function<void()> on_destroy_;
  gulong destroy_handler_ = 0;
  LogicalSize inner_size_;
  LogicalSize min_inner_size_;
  int menu_bar_height_ = 0;
  bool centered_ = false;
  bool close_requested_ = false;
  // Smooth Ctrl+wheel scrolling not yet turned into zoom steps, in wheel notches.
  double unspent_zoom_scroll_ = 0;
};

// A pixbuf of `icon`, or null when it has no pixels. The caller owns the result.
GdkPixbuf* pixbuf_from_icon(const Icon& icon);

}  // namespace tarmel::platform::gtk
