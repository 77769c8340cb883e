/*
 * Keeps handlers by command name and adapts commands that return a result to the reply-style
 * handler, so callers run both kinds the same way.
 */
#include "bridge/command_group.h"

namespace tarmel::bridge {

CommandHandler sync_command(SyncCommand command) {
  return [command = std::move(command)](const CallContext& context, const Arguments& arguments,
                                        Reply reply) {
    auto result = command(context, arguments);
    reply(result ? InvokeAnswer::ok(*result) : InvokeAnswer::failure(result.error().message));
  };
}

CommandGroup& CommandGroup::add(std::string command, CommandHandler handler) {
  // Adding a name a second time replaces the earlier handler.
  commands_.insert_or_assign(std::move(command), std::move(handler));
  return *this;
}

const CommandHandler* CommandGroup::find(std::string_view command) const {
  const auto it = commands_.find(command);
  // The pointer refers into the map, so it is valid only while the group lives.
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace tarmel::bridge
