// Commands as the bridge runs them: a handler receives the call's context, an argument reader
// and a reply function, and answers exactly once through the reply.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/invoke_answer.h"
#include "context/permissions/permission_authority.h"
#include "platform/web_view_hooks.h"
#include "support/result.h"

namespace tarmel::bridge {

// Who made a call and what admitted it.
struct CallContext {
  platform::WebViewContext caller;  // calling window and web view
  std::string command;              // full command name
  CallerOrigin origin;
  std::vector<const Grant*> grants;  // the grants that admitted the call (none for exempt ones)
  platform::Headers headers;         // request headers, or options.headers of a posted message
};

// Answers a call. Call it exactly once, on the event-loop thread.
using Reply = std::function<void(InvokeAnswer)>;

using CommandHandler = std::function<void(const CallContext&, const Arguments&, Reply)>;

// A command that answers at once with a JSON value or an error text.
using SyncCommand = std::function<Result<nlohmann::json>(const CallContext&, const Arguments&)>;

// Wraps a synchronous command as a handler.
CommandHandler sync_command(SyncCommand command);

// A named group of commands: a plugin group ("window", "opener", ...) or the program's own
// commands. Built once, then only read.
class CommandGroup {
 public:
  explicit CommandGroup(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  CommandGroup& add(std::string command, CommandHandler handler);
  CommandGroup& add_sync(std::string command, SyncCommand handler) {
    return add(std::move(command), sync_command(std::move(handler)));
  }

  // The handler of `command`, or null when the group has no such command.
  const CommandHandler* find(std::string_view command) const;

 private:
  std::string name_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
};

}  // namespace tarmel::bridge
