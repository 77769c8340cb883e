#include "src/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/application.h"
#include "src/app_identity.h"
#include "src/context_thread.h"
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
  // Registration order: the link-opening service "opener", the shell's command handler,
  // then the set-up step. The first two and the page bridge's web view hooks are added here
  // by the page-bridge code.
  builder.setup = setup_shell;

  auto context = build_context_on_own_thread();
  if (!context) fail(context.error().message);

  auto application = platform::build_application(std::move(builder), settings_from(*context));
  if (!application) fail(std::string(STARTUP_ERROR_MESSAGE) + ": " + application.error().message);

  int status = (*application)->run();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace tarmel
