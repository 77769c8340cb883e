// "opener": hands URLs and files to the desktop's default handler (xdg-open). The work runs on
// the bridge's worker pool; the answer is posted back to the event loop.
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <set>
#include <string>

#include "bridge/commands/builtin_groups.h"
#include "bridge/commands/posix_path.h"
#include "bridge/commands/program_runner.h"
#include "context/permissions/url_scope.h"

namespace tarmel::bridge {

namespace {

// The group's calls that wait for their program, queued or running. Counted up on the loop
// thread, down on a worker.
using WaitingCalls = std::shared_ptr<std::atomic<std::size_t>>;

// Runs the program on a worker and answers on the loop thread; refused at once while
// MAX_WAITING_OPENER_CALLS calls wait.
void open_async(Bridge& bridge, const ProgramRunner& runner, const WaitingCalls& waiting,
                std::vector<std::string> targets, Reply reply) {
  if (waiting->load() >= MAX_WAITING_OPENER_CALLS)
    return reply(InvokeAnswer::failure("too many calls to open are waiting (" +
                                       std::to_string(MAX_WAITING_OPENER_CALLS) +
                                       "); ask again once they have been answered"));
  ++*waiting;
  bridge.workers().submit(
      [&bridge, runner, waiting, targets = std::move(targets), reply = std::move(reply)]() mutable {
        Result<void> result = success();
        for (const auto& target : targets) {
          result = runner({platform::DESKTOP_OPENER_PROGRAM, target});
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

// Only absolute paths reach xdg-open, so no argument can be taken for an option.
Result<std::string> existing_absolute_path(std::string path) {
  if (!is_absolute_path(path)) return Error{"path " + path + " is not absolute"};
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Error{"path " + path + " does not exist"};
  return path;
}

}  // namespace

std::shared_ptr<const CommandGroup> make_opener_commands(Bridge& bridge, ProgramRunner runner) {
  auto group = std::make_shared<CommandGroup>("opener");
  const auto waiting = std::make_shared<std::atomic<std::size_t>>(0);
  group->add("open_url", [&bridge, runner, waiting](const CallContext&, const Arguments& arguments,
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
    open_async(bridge, runner, waiting, {url->href()}, std::move(reply));
  });
  group->add("open_path", [&bridge, runner, waiting](const CallContext&, const Arguments& arguments,
                                                     Reply reply) {
    auto path = arguments.string("path");
    if (!path) return reply(InvokeAnswer::failure(path.error().message));
    if (auto with = refuse_chosen_program(arguments); !with)
      return reply(InvokeAnswer::failure(with.error().message));
    auto checked = existing_absolute_path(*path);
    if (!checked) return reply(InvokeAnswer::failure(checked.error().message));
    open_async(bridge, runner, waiting, {*checked}, std::move(reply));
  });
  group->add(
      "reveal_item_in_dir",
      [&bridge, runner, waiting](const CallContext&, const Arguments& arguments, Reply reply) {
        auto paths = arguments.string_list("paths");
        if (!paths) return reply(InvokeAnswer::failure(paths.error().message));
        std::vector<std::string> folders;
        std::set<std::string> seen;
        for (auto& path : *paths) {
          auto checked = existing_absolute_path(path);
          if (!checked) return reply(InvokeAnswer::failure(checked.error().message));
          std::string folder = dirname_of(*checked);
          if (seen.insert(folder).second) folders.push_back(std::move(folder));
        }
        open_async(bridge, runner, waiting, std::move(folders), std::move(reply));
      });
  return group;
}

}  // namespace tarmel::bridge
