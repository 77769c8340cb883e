#include "src/shell_assembly.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bridge/invoke_key.h"
#include "context/build_settings.h"
#include "context/product_identity.h"
#include "platform/failure_report.h"
#include "platform/window_shell_factory.h"
#include "src/context_thread.h"
#include "src/later_start.h"
#include "src/page_bridge.h"
#include "src/setup.h"

namespace tarmel {
namespace {

// Reported (standard error and, on Windows, a message box), followed by ": " and the error, when
// the shell cannot start.
std::string startup_error_message() {
  return "Fehler beim Starten von " + std::string(PRODUCT_NAME);
}

[[noreturn]] void fail(const std::string& line) {
  platform::report_failure(line);
  std::exit(EXIT_FAILURE);
}

platform::ApplicationSettings settings_from(const GeneratedContext& context,
                                            const ShellAssembly& assembly) {
  const WindowIcon& icon = context.default_window_icon;
  return platform::ApplicationSettings{
      context.config.identifier, std::string(ERP_ORIGIN),
      platform::Icon{static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba},
      assembly.trusted_certificate};
}

// The assembly's set-up steps, then the product's; the first error stops the rest.
platform::SetupStep setup_steps(std::vector<platform::SetupStep> steps, const ShellConfig& config) {
  steps.push_back([&config](platform::WindowShell& shell) { return setup_shell(shell, config); });
  return [steps = std::move(steps)](platform::WindowShell& shell) -> Result<void> {
    for (const auto& step : steps) {
      if (auto done = step(shell); !done) return done;
    }
    return success();
  };
}

}  // namespace

void run_shell(ShellAssembly assembly) {
  platform::ApplicationBuilder builder;
  // The page-bridge key is drawn once per run, before any web view exists.
  auto key = bridge::InvokeKey::generate();
  if (!key) fail(startup_error_message() + ": " + key.error().message);

  auto context = build_context_on_own_thread();
  if (!context) fail(context.error().message);

  // Registration order: the link-opening service "opener" and the shell's command handler
  // (both registered with the page bridge when the loop starts), then the set-up step.
  PageBridge page_bridge(*context, std::move(*key), assembly);
  if (assembly.web_view_hooks) {
    builder.web_view_hooks = assembly.web_view_hooks;
  } else {
    builder.web_view_hooks = [&page_bridge](platform::WindowShell& shell) {
      return page_bridge.attach(shell);
    };
  }
  builder.setup = setup_steps(std::move(assembly.setup_steps), context->config);
  const ShellConfig& config = context->config;
  builder.later_start = [&config](platform::WindowShell& shell) {
    handle_later_start(shell, config);
  };

  auto application =
      platform::build_application(std::move(builder), settings_from(*context, assembly));
  if (!application) fail(startup_error_message() + ": " + application.error().message);

  int status = (*application)->run();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace tarmel
