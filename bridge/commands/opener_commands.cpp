// "opener": hands URLs and files to the desktop's default handler and shows files in the file
// manager (platform/system_services.h). The work runs on the bridge's worker pool; the answer is
// posted back to the event loop.
#include <atomic>
#include <cstddef>
#include <set>
#include <string>

#include "bridge/commands/builtin_groups.h"
#include "context/permissions/url_scope.h"
#include "platform/desktop_opener_address.h"
#include "platform/system_services.h"
#include "support/path/native_path.h"

namespace tarmel::bridge {

namespace {

// The group's calls that wait for the desktop's opener, queued or running. Counted up on the loop
// thread, down on a worker.
using WaitingCalls = std::shared_ptr<std::atomic<std::size_t>>;

// One target handed to the desktop's opener, waiting until it has been taken over.
using Handover = std::function<Result<void>()>;

// Hands the targets over one after another on a worker, stopping at the first failure, and
// answers on the loop thread; refused at once while MAX_WAITING_OPENER_CALLS calls wait.
void open_async(Bridge& bridge, const WaitingCalls& waiting, std::vector<Handover> handovers,
                Reply reply) {
  if (waiting->load() >= MAX_WAITING_OPENER_CALLS)
    return reply(InvokeAnswer::failure("too many calls to open are waiting (" +
                                       std::to_string(MAX_WAITING_OPENER_CALLS) +
                                       "); ask again once they have been answered"));
  ++*waiting;
  bridge.workers().submit(
      [&bridge, waiting, handovers = std::move(handovers), reply = std::move(reply)]() mutable {
        Result<void> result = success();
        for (const Handover& handover : handovers) {
          result = handover();
          if (!result) break;
        }
        --*waiting;
        InvokeAnswer answer =
            result ? InvokeAnswer::ok(nullptr) : InvokeAnswer::failure(result.error().message);
        bridge.shell().post_to_loop(
            [reply = std::move(reply), answer = std::move(answer)]() mutable { reply(answer); });
      });
}

Result<void> refuse_chosen_program(const Arguments& arguments) {
  auto with = arguments.optional_string("with");
  if (!with) return with.error();
  if (with->has_value()) return Error{"opening with a chosen program is not supported"};
  return success();
}

// Only absolute paths of this platform reach the desktop's opener: a relative one would be read
// against whatever folder the shell happens to be in (and on Linux could be taken for an option).
Result<std::string> existing_absolute_path(std::string path) {
  if (!native_path::is_absolute_path(path)) return Error{"path " + path + " is not absolute"};
  if (!platform::path_exists(path)) return Error{"path " + path + " does not exist"};
  return path;
}

}  // namespace

DesktopOpener system_desktop_opener() {
  return {platform::open_with_default_handler, platform::show_in_folder};
}

std::shared_ptr<const CommandGroup> make_opener_commands(Bridge& bridge, DesktopOpener opener) {
  auto group = std::make_shared<CommandGroup>("opener");
  const auto waiting = std::make_shared<std::atomic<std::size_t>>(0);
  group->add("open_url", [&bridge, opener, waiting](const CallContext&, const Arguments& arguments,
                                                    Reply reply) {
    auto text = arguments.string("url");
    if (!text) return reply(InvokeAnswer::failure(text.error().message));
    if (auto with = refuse_chosen_program(arguments); !with)
      return reply(InvokeAnswer::failure(with.error().message));
    // The parsed, serialised URL is what is checked and what is opened.
    auto url = url::parse(*text);
    if (!url) return reply(InvokeAnswer::failure("Not allowed to open url " + *text));
    if (auto allowed = check_url_scope(bridge.permissions().global_scope("opener"), url->href());
        !allowed)
      return reply(InvokeAnswer::failure(allowed.error().message));
    open_async(bridge, waiting,
               {[opener, address = platform::address_for_desktop_opener(url->href())] {
                 return opener.open(address);
               }},
               std::move(reply));
  });
  group->add("open_path", [&bridge, opener, waiting](const CallContext&, const Arguments& arguments,
                                                     Reply reply) {
    auto path = arguments.string("path");
    if (!path) return reply(InvokeAnswer::failure(path.error().message));
    if (auto with = refuse_chosen_program(arguments); !with)
      return reply(InvokeAnswer::failure(with.error().message));
    auto checked = existing_absolute_path(*path);
    if (!checked) return reply(InvokeAnswer::failure(checked.error().message));
    open_async(bridge, waiting, {[opener, path = *checked] { return opener.open(path); }},
               std::move(reply));
  });
  group->add(
      "reveal_item_in_dir",
      [&bridge, opener, waiting](const CallContext&, const Arguments& arguments, Reply reply) {
        auto paths = arguments.string_list("paths");
        if (!paths) return reply(InvokeAnswer::failure(paths.error().message));
        // One file manager window for each folder, showing the first of the paths in it.
        std::vector<Handover> handovers;
        std::set<std::string> folders;
        for (auto& path : *paths) {
          auto checked = existing_absolute_path(path);
          if (!checked) return reply(InvokeAnswer::failure(checked.error().message));
          if (folders.insert(native_path::dirname_of(*checked)).second)
            handovers.push_back([opener, path = *checked] { return opener.show_in_folder(path); });
        }
        open_async(bridge, waiting, std::move(handovers), std::move(reply));
      });
  return group;
}

}  // namespace tarmel::bridge
