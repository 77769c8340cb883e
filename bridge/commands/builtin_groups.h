// The built-in plugin command groups, written against the window-shell interface.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/command_group.h"
#include "support/result.h"

namespace tarmel::bridge {

// What the "app" group reports.
struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// What the "opener" group hands its checked targets to, waiting for each: the desktop's
// default handler for a URL or an absolute path, and the file manager for an absolute path to
// show in its folder. The shell gives it the system's (system_desktop_opener); tests record.
struct DesktopOpener {
  std::function<Result<void>(const std::string& target)> open;
  std::function<Result<void>(const std::string& path)> show_in_folder;
};
// The system's opener (platform/system_services.h).
DesktopOpener system_desktop_opener();

// Directories that "path|resolve_directory" knows, by name ("home", "appData", ...).
using BaseDirectories = std::map<std::string, std::string, std::less<>>;

std::shared_ptr<const CommandGroup> make_event_commands(Bridge& bridge);
std::shared_ptr<const CommandGroup> make_app_commands(AppInfo info);
std::shared_ptr<const CommandGroup> make_path_commands(BaseDirectories directories);
// How many "opener" calls may wait for the desktop's opener at a time; a call beyond them is
// refused at once, so a page cannot pile up calls faster than the desktop's opener runs.
inline constexpr std::size_t MAX_WAITING_OPENER_CALLS = 16;
std::shared_ptr<const CommandGroup> make_opener_commands(Bridge& bridge, DesktopOpener opener);
std::shared_ptr<const CommandGroup> make_window_commands(platform::WindowShell& shell);
std::shared_ptr<const CommandGroup> make_webview_commands(platform::WindowShell& shell);

// Groups that exist for the permission scheme but whose commands nothing in this product
// calls: every command answers "Command {} not found".
inline constexpr const char* GROUPS_WITHOUT_COMMANDS[] = {"menu", "tray", "image", "resources"};

// Registers every built-in group and the link-opening service "opener" on `bridge`.
void register_builtin_groups(Bridge& bridge, const AppInfo& info, BaseDirectories directories,
                             DesktopOpener opener);

}  // namespace tarmel::bridge
