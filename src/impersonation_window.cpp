#include "src/impersonation_window.h"

#include <memory>
#include <string>
#include <utility>

#include "src/main_window.h"
#include "support/url/url.h"

namespace tarmel {
namespace {

struct ImpersonationArguments {
  std::string url;
  std::string label;
  std::string title;
};

// The first missing or mistyped argument ends the call; later keys are not read.
Result<ImpersonationArguments> read_arguments(const bridge::Arguments& args) {
  auto url = args.string("url");
  if (!url) return url.error();
  auto label = args.string("label");
  if (!label) return label.error();
  auto title = args.string("title");
  if (!title) return title.error();
  return ImpersonationArguments{std::move(*url), std::move(*label), std::move(*title)};
}

// Looks like the main window, but browses privately.
platform::WindowDescription impersonation_window(const ShellConfig& config,
                                                 ImpersonationArguments args,
                                                 const url::Url& address) {
  platform::WindowDescription window =
      shell_window(config, std::move(args.label), address.href(), std::move(args.title));
  window.private_browsing = true;
  return window;
}

void create_and_answer(platform::WindowShell& shell, const platform::WindowDescription& window,
                       const bridge::Reply& reply) {
  auto created = shell.create_window(window);
  reply(created ? bridge::InvokeAnswer::ok(nullptr)
                : bridge::InvokeAnswer::failure(created.error().message));
}

}  // namespace

bridge::CommandHandler open_impersonation_window(platform::WindowShell& shell, ShellConfig config) {
  return [&shell, config = std::move(config)](const bridge::CallContext&,
                                              const bridge::Arguments& args, bridge::Reply reply) {
    auto arguments = read_arguments(args);
    if (!arguments) return reply(bridge::InvokeAnswer::failure(arguments.error().message));

    // The address is taken as it stands: a relative address fails, and it is not completed
    // against the ERP origin.
    auto address = url::parse(arguments->url);
    const bool label_taken = shell.has_window(arguments->label);

    if (!address) {
      // A window that holds the label is closed all the same.
      if (label_taken) (void)shell.close_window(arguments->label);
      return reply(bridge::InvokeAnswer::failure(address.error().message));
    }

    auto window = std::make_shared<platform::WindowDescription>(
        impersonation_window(config, *arguments, *address));
    if (!label_taken) return create_and_answer(shell, *window, reply);

    // The new window replaces the old one under the same label: it is created once the old
    // window and its web view have gone, without blocking the loop while the close runs.
    auto closing = shell.close_window(
        window->label, [&shell, window, reply] { create_and_answer(shell, *window, reply); });
    // A close that could not even be requested leaves the label taken; creating now answers
    // with the window shell's refusal.
    if (!closing) create_and_answer(shell, *window, reply);
  };
}

}  // namespace tarmel
