// The window shell: the one seam between the shell's own code and the desktop toolkit.
//
// Every window of the shell holds exactly one web view under the same label. The shell's
// routines never keep handles: they name windows by label for the length of one call.
// Every method is called on the event-loop thread unless its comment says otherwise.
// This header includes nothing of any toolkit; platform/gtk/ implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "platform/web_view_hooks.h"
#include "support/result.h"

namespace tarmel::platform {

struct LogicalSize {
  int width = 0;
  int height = 0;
};

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

// Everything needed to create a window and its web view in one request.
struct WindowDescription {
  std::string label;
  std::string url;  // an absolute URL, already parsed and serialised by the caller
  std::string title;
  std::string user_agent;  // replaces the engine's user agent completely
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool decorations = true;
  bool centered = false;
  // A private window's web view keeps cookies, storage and cache in memory only,
  // apart from every other window.
  bool private_browsing = false;
};

enum class Theme { Light, Dark };

// What a page may read about a window through the "window" command group.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  Theme theme = Theme::Light;
};

// Position and size of a web view inside its window.
struct WebViewState {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// Tray events as the shell sees them, whatever the notification area reports natively.
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;  // Click and DoubleClick only
  ButtonState state = ButtonState::Up;     // Click only
};

// What a window shell holds at a moment, counted from its live objects, for the leak checks of
// long runs: after a window closes, each count goes back to where it was.
struct WindowShellCensus {
  std::size_t windows = 0;       // the shell's windows by label
  std::size_t toplevels = 0;     // the toolkit's top-level windows (dialogs and menus included)
  std::size_t web_views = 0;     // web views the engine has not yet freed
  std::size_t web_contexts = 0;  // engine contexts (profiles) not yet freed
  std::size_t popups = 0;        // pages' pop-ups followed from their request until they close
};

class WindowShell;

using MenuEventHandler = std::function<void(WindowShell&, std::string_view item_id)>;
using TrayEventHandler = std::function<void(WindowShell&, const TrayEvent&)>;

struct TrayDescription {
  std::string tooltip;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Creates a visible, focused top-level window with one web view, or answers the window
  // shell's refusal: a label with characters other than Unicode letters and digits, "-", "/",
  // ":" and "_"; a label in use; a "data" URL. The new window gets the application menu.
  virtual Result<void> create_window(const WindowDescription& description) = 0;

  // True while a window with this label exists (until it has been destroyed).
  virtual bool has_window(std::string_view label) const = 0;

  // Labels of every open window, in creation order.
  virtual std::vector<std::string> window_labels() const = 0;

  virtual Result<void> show_window(std::string_view label) = 0;
  virtual Result<void> focus_window(std::string_view label) = 0;

  // Closes the window as its close button does. The window is gone once `on_gone` runs,
  // on the loop thread, after the close has been carried out; it is not called when the
  // request fails.
  virtual Result<void> close_window(std::string_view label,
                                    std::function<void()> on_gone = nullptr) = 0;

  // Navigates the window's web view to an absolute URL (a navigation, not a script).
  virtual Result<void> navigate(std::string_view label, std::string_view url) = 0;

  // Evaluates a script in the current page of the window's web view; the result is dropped.
  virtual Result<void> evaluate_script(std::string_view label, std::string_view script) = 0;

  virtual std::optional<WindowState> window_state(std::string_view label) const = 0;
  virtual std::optional<WebViewState> web_view_state(std::string_view label) const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<Monitor> monitor_of_window(std::string_view label) const = 0;
  virtual std::optional<PhysicalPosition> cursor_position() const = 0;

  virtual Result<void> toggle_maximize(std::string_view label) = 0;
  virtual Result<void> start_dragging(std::string_view label) = 0;
  virtual Result<void> toggle_devtools(std::string_view label) = 0;

  // Installs the application-wide menu bar: every open window without a menu of its own
  // shows it at once, and every window created later gets it.
  virtual Result<void> install_app_menu(const MenuBar& menu) = 0;

  // The one application-wide handler of command-item activations (click or accelerator).
  virtual void set_menu_event_handler(MenuEventHandler handler) = 0;

  virtual Result<void> create_tray_entry(const TrayDescription& description,
                                         TrayEventHandler handler) = 0;

  // Runs `task` on the loop thread. Safe to call from any thread.
  virtual void post_to_loop(std::function<void()> task) = 0;

  // Ends the event loop; the process exits with `code`.
  virtual void quit(int code) = 0;

  // What the shell holds now; nothing from a back end that does not count its objects.
  virtual std::optional<WindowShellCensus> census() const { return std::nullopt; }
};

}  // namespace tarmel::platform
