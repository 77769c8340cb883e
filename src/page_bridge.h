// Puts the page bridge into every web view the shell creates: the injected page scripts, the
// "ipc" protocol and the posted-message handler, and the shell's own asset protocol.
#pragma once

#include <memory>
#include <optional>

#include "bridge/bridge.h"
#include "bridge/invoke_key.h"
#include "context/generated_context.h"
#include "context/permissions/permission_authority.h"
#include "platform/web_view_hooks.h"
#include "platform/window_shell.h"
#include "src/shell_assembly.h"

namespace tarmel {

class PageBridge {
 public:
  // `context` must outlive the page bridge. The assembly's permission set, if any, replaces
  // the context's; its command groups, own commands and page scripts join the product's.
  PageBridge(const GeneratedContext& context, bridge::InvokeKey key, const ShellAssembly& assembly);

  // Builds the bridge on the window shell and registers, in this order, the link-opening
  // service "opener" (with the other built-in command groups), the shell's own command, and
  // the assembly's command groups and own commands. Returns the hooks that every web view
  // carries. Called once, on the loop thread.
  platform::WebViewHooks attach(platform::WindowShell& shell);

 private:
  const GeneratedContext& context_;
  bridge::InvokeKey key_;
  std::vector<CommandGroupFactory> command_groups_;
  std::vector<std::pair<std::string, bridge::CommandHandler>> own_commands_;
  std::vector<std::string> page_scripts_;
  PermissionAuthority authority_;
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace tarmel
