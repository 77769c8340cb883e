// Command names: "plugin:" + group + "|" + command for plugin commands, a plain name for the
// program's own commands.
#pragma once

#include <optional>
#include <string_view>

namespace tarmel::bridge {

struct PluginCommandName {
  std::string_view group;
  std::string_view command;  // empty when there is no "|"; pieces after a second "|" are dropped
};

// The group and command of a plugin command name, or nothing for an own command.
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name);

}  // namespace tarmel::bridge
