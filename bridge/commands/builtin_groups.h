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

// Runs a program with an argument vector (never through a shell) and waits for it.
using ProgramRunner = std::function<Result<void>(const std::vector<std::string>& argv)>;

// Directories that "path|resolve_directory" knows, by name ("home", "appData", ...).
using BaseDirectories = std::map<std::string, std::string, std::less<>>;

std::shared_ptr<const CommandGroup> make_event_commands(Bridge& bridge);
std::shared_ptr<const CommandGroup> make_app_commands(AppInfo info);
std::shared_ptr<const CommandGroup> make_path_commands(BaseDirectories directories);
// How many "opener" calls may wait for their program at a time; a call beyond them is refused
// at once, so a page cannot pile up calls faster than the desktop's opener runs.
inline constexpr std::size_t MAX_WAITING_OPENER_CALLS = 16;
std::shared_ptr<const CommandGroup> make_opener_commands(Bridge& bridge, ProgramRunner runner);
std::shared_ptr<const CommandGroup> make_window_commands(platform::WindowShell& shell);
std::shared_ptr<const CommandGroup> make_webview_commands(platform::WindowShell& shell);

// Groups that exist for the permission scheme but whose commands nothing in this product
// calls: every command answers "Command {} not found".
inline constexpr const char* GROUPS_WITHOUT_COMMANDS[] = {"menu", "tray", "image", "resources"};

// Registers every built-in group and the link-opening service "opener" on `bridge`.
void register_builtin_groups(Bridge& bridge, const AppInfo& info, BaseDirectories directories,
                             ProgramRunner runner);

}  // namespace tarmel::bridge
