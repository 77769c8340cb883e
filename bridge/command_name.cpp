/*
 * Cuts a command name by position without copying, so the returned views are valid only while the
 * text behind full_name lives.
 */
#include "bridge/command_name.h"

namespace tarmel::bridge {

std::optional<PluginCommandName> split_plugin_command(std::string_view full_name) {
  constexpr std::string_view prefix = "plugin:";
  if (full_name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = full_name.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommandName{rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  // For "plugin:a|b|c", after is "b|c" and the result is "a" and "b"; without a second bar, npos
  // makes substr keep all of after.
  return PluginCommandName{rest.substr(0, bar), after.substr(0, after.find('|'))};
}

}  // namespace tarmel::bridge
