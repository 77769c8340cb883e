// The one way to put the shell together: the product's command groups, page scripts,
// permission set and set-up steps on the window shell of the build's back end. The product
// runs it as it is; a test or benchmark program is a short main that adds its own parts
// first (a command group, a permission set, a trusted test certificate, a set-up step), so
// no product source carries code of a test or a benchmark.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/command_group.h"
#include "context/permissions/resolved_permissions.h"
#include "platform/application.h"
#include "platform/web_view_hooks.h"

namespace tarmel {

// Builds a command group once the bridge exists (a group may post to its loop or use its
// workers). Called once, on the loop thread.
using CommandGroupFactory =
    std::function<std::shared_ptr<const bridge::CommandGroup>(bridge::Bridge&)>;

// The shell's parts beyond the product's own. Empty, it is the product: the built-in command
// groups with the link-opening service "opener", the shell's own command, the injected page
// scripts, the build's permission set and the set-up step `setup_shell`. A test or benchmark
// program fills in what its variant adds.
struct ShellAssembly {
  // Plugin command groups registered after the product's.
  std::vector<CommandGroupFactory> command_groups;
  // Own commands (called by plain name) registered after the product's.
  std::vector<std::pair<std::string, bridge::CommandHandler>> own_commands;
  // Replaces the build's permission set.
  std::optional<ResolvedPermissions> permissions;
  // Page scripts injected after the product's into every web view.
  std::vector<std::string> page_scripts;
  // A certificate that every web view accepts for its one host.
  std::optional<platform::TrustedCertificate> trusted_certificate;
  // Set-up steps that run, in order, before the product's; the first error stops set-up.
  std::vector<platform::SetupStep> setup_steps;
  // Replaces the page bridge in every web view (for tests of the back end's plumbing).
  platform::WebViewHooksFactory web_view_hooks;
};

// Draws the invoke key, builds the generated context on its own thread, puts the product's
// parts and `assembly`'s together on the build's window shell and runs the event loop. Ends
// the process with the loop's exit status; a failure before the loop runs ends it with a
// failure status and a line on standard error.
[[noreturn]] void run_shell(ShellAssembly assembly);

}  // namespace tarmel
