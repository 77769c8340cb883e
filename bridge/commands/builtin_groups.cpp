/*
 * Builds the command groups and hands each to the bridge; the event and opener handlers keep a
 * reference to that bridge, so it must outlive them.
 */
#include "bridge/commands/builtin_groups.h"

namespace tarmel::bridge {

void register_builtin_groups(Bridge& bridge, const AppInfo& info, BaseDirectories directories,
                             DesktopOpener opener) {
  bridge.register_plugin(make_opener_commands(bridge, std::move(opener)));
  bridge.register_plugin(make_path_commands(std::move(directories)));
  bridge.register_plugin(make_event_commands(bridge));
  bridge.register_plugin(make_window_commands(bridge.shell()));
  bridge.register_plugin(make_webview_commands(bridge.shell()));
  bridge.register_plugin(make_app_commands(info));
  // These groups get no handlers, so find returns null for every command in them.
  for (const char* name : GROUPS_WITHOUT_COMMANDS)
    bridge.register_plugin(std::make_shared<CommandGroup>(name));
}

}  // namespace tarmel::bridge
