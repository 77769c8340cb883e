#include "src/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bridge/invoke_key.h"
#include "platform/window_shell_factory.h"
#include "src/app_identity.h"
#include "src/context_thread.h"
#include "src/page_bridge.h"
#include "src/setup.h"

namespace tarmel {
namespace {

[[noreturn]] void fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

platform::ApplicationSettings settings_from(const GeneratedContext& context) {
  const WindowIcon& icon = context.default_window_icon;
  return platform::ApplicationSettings{
      context.config.identity.identifier,
      platform::Icon{static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba}};
}

}  // namespace

void run() {
  platform::ApplicationBuilder builder;
  // The page-bridge key is drawn once per run, before any web view exists.
  auto key = bridge::InvokeKey::generate();
  if (!key) fail(std::string(STARTUP_ERROR_MESSAGE) + ": " + key.error().message);

  auto context = build_context_on_own_thread();
  if (!context) fail(context.error().message);

  // Registration order: the link-opening service "opener" and the shell's command handler
  // (both registered with the page bridge when the loop starts), then the set-up step.
  PageBridge page_bridge(*context, std::move(*key));
  builder.web_view_hooks = [&page_bridge](platform::WindowShell& shell) {
    return page_bridge.attach(shell);
  };
  builder.setup = setup_shell;

  auto application = platform::build_application(std::move(builder), settings_from(*context));
  if (!application) fail(std::string(STARTUP_ERROR_MESSAGE) + ": " + application.error().message);

  int status = (*application)->run();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace tarmel
