#include "src/impersonation_window.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "src/label_queue.h"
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

// Closes the window that holds `label`, if one does, and runs `then` once it has gone (at
// once when none holds it, or when the close cannot even be requested).
void close_then(platform::WindowShell& shell, const std::string& label,
                std::function<void()> then) {
  if (!shell.has_window(label)) return then();
  auto closing = shell.close_window(label, then);
  if (!closing) then();
}

}  // namespace

bridge::CommandHandler open_impersonation_window(platform::WindowShell& shell, ShellConfig config) {
  // Calls for one label are carried out in the order they came: each closes what holds the
  // label and creates its window once that has gone, before the next call for the label
  // starts. A burst of calls so ends with the window of the last one.
  return [&shell, config = std::move(config), queue = LabelQueue::create()](
             const bridge::CallContext&, const bridge::Arguments& args, bridge::Reply reply) {
    auto arguments = read_arguments(args);
    if (!arguments) return reply(bridge::InvokeAnswer::failure(arguments.error().message));

    // The address is taken as it stands: a relative address fails, and it is not completed
    // against the ERP origin.
    auto address = url::parse(arguments->url);
    if (!address) {
      // A window that holds the label when the call's turn comes is closed all the same; the
      // answer does not wait for the close, the next call for the label does.
      const std::string message = address.error().message;
      auto queued = queue->run(arguments->label,
                               [&shell, label = arguments->label, message, reply](auto done) {
                                 reply(bridge::InvokeAnswer::failure(message));
                                 close_then(shell, label, std::move(done));
                               });
      if (!queued) reply(bridge::InvokeAnswer::failure(queued.error().message));
      return;
    }

    auto window = std::make_shared<platform::WindowDescription>(
        impersonation_window(config, *arguments, *address));
    auto queued = queue->run(window->label, [&shell, window, reply](auto done) {
      close_then(shell, window->label, [&shell, window, reply, done = std::move(done)] {
        create_and_answer(shell, *window, reply);
        done();
      });
    });
    if (!queued) reply(bridge::InvokeAnswer::failure(queued.error().message));
  };
}

}  // namespace tarmel
