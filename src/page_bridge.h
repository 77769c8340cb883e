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

namespace tarmel {

class PageBridge {
 public:
  // `context` must outlive the page bridge.
  PageBridge(const GeneratedContext& context, bridge::InvokeKey key);

  // Builds the bridge on the window shell and registers, in this order, the link-opening
  // service "opener" (with the other built-in command groups) and the shell's own command.
  // Returns the hooks that every web view carries. Called once, on the loop thread.
  platform::WebViewHooks attach(platform::WindowShell& shell);

  // The bridge that attach() built (null before), for a test build that registers command
  // groups of its own beside the product's.
  bridge::Bridge* bridge() const { return bridge_.get(); }

 private:
  const GeneratedContext& context_;
  bridge::InvokeKey key_;
  PermissionAuthority authority_;
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace tarmel
