// The shell's configuration record, compiled in: the values the shell reads when it creates
// windows and injects its page scripts, each defined once here. The product's identity is in
// the generated context/product_identity.h; what only the installer build uses is in
// packaging/.
#pragma once

#include <string>

namespace tarmel {

// A size in logical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
};

struct ShellConfig {
  // Reverse-domain identifier; names the main web view's profile folder.
  std::string identifier;
  // Title of the main window and tooltip of the tray entry (APP_TITLE).
  std::string title;
  // Sent instead of the engine's own user agent by every window's web view; the ERP server
  // recognises the shell by it (DESKTOP_USER_AGENT).
  std::string user_agent;
  // Sizes of a window's web view area (WINDOW_INNER_SIZE, WINDOW_MIN_INNER_SIZE).
  WindowSize inner_size;
  WindowSize min_inner_size;
  // How pages talk to the shell; the injected scripts carry it as their pattern descriptor.
  // "brownfield": directly, without an isolation frame.
  std::string bridge_pattern;
};

// The record with the build's values.
ShellConfig build_shell_config();

}  // namespace tarmel
