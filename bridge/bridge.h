// The page bridge: the one door from a page into the shell. The platform hands it every
// request to the "ipc" protocol and every posted message of every web view; the bridge reads
// the call, checks the invoke key, classes the caller, admits the call against the permission
// authority, dispatches it to a command group or to the program's own commands, and answers.
//
// All entry points run on the event-loop thread. Commands answer on that thread too; an
// asynchronous command does its work on the worker pool and posts its answer back to the loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channel_data.h"
#include "bridge/command_group.h"
#include "bridge/events.h"
#include "bridge/invoke_key.h"
#include "bridge/invoke_request.h"
#include "bridge/listener_registry.h"
#include "bridge/origin_class.h"
#include "bridge/plugin_registry.h"
#include "bridge/worker_pool.h"
#include "context/permissions/permission_authority.h"
#include "platform/web_view_hooks.h"
#include "platform/window_shell.h"

namespace tarmel::bridge {

class Bridge {
 public:
  // `shell` and `authority` must outlive the bridge. The channel-fetch command is registered
  // here; the built-in groups are added by register_builtin_groups (bridge/commands/).
  Bridge(platform::WindowShell& shell, const PermissionAuthority& authority, InvokeKey key,
         std::size_t worker_threads = 2);
  ~Bridge();

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers a plugin command group under its name ("window", "opener", ...).
  void register_plugin(std::shared_ptr<const CommandGroup> group);
  // Registers one of the program's own commands, called by its plain name.
  void register_own_command(std::string name, CommandHandler handler);

  // A request to the "ipc" protocol of the web view `caller`, or of a service or shared worker
  // (`caller.worker`), which belongs to no web view and is judged by its origin alone. `respond`
  // is called once, except for a call with a wrong invoke key, which is never answered.
  // Everything that needs no body is checked first, in this order: the method, the window, the
  // headers (the invoke key among them), the key's value, the caller's admission for the
  // command; a request that fails any of them is answered without its body being read (a body
  // that the back end has left unread, ProtocolRequest::unread_body, is read only then).
  void handle_protocol_request(const platform::WebViewContext& caller,
                               platform::ProtocolRequest request, platform::Responder respond);

  // A string that a document of `caller` posted, with what the engine says about that document.
  // Only the web view's current top-level document is heard: a message from a sub-frame, or from
  // a document that has been replaced, runs nothing and gets no answer. A message longer than
  // MAX_PROTOCOL_BODY_BYTES is refused unread. The key, the document id and the caller's
  // admission are checked on the message's head (read_posted_message_head) before the payload is
  // parsed. The answer is a script evaluated in that web view, and only while the calling
  // document is still shown.
  void handle_posted_message(const platform::WebViewContext& caller,
                             const platform::PostingDocument& document, std::string_view message);

  // A new top-level document of `web_view` committed: answers still pending for the older
  // documents are dropped when they come, and their listeners and held answers are removed.
  void document_committed(const platform::WebViewContext& web_view);

  // `web_view` has gone with its window: its listeners, held answers and the document
  // generation it showed are dropped, so nothing of it stays, nor reaches a later web view of
  // the same label.
  void web_view_closed(const platform::WebViewContext& web_view);

  // Whether the call's document is still the one its web view shows. A web view of which no
  // commit was reported counts as showing generation 0.
  bool is_current_document(const platform::WebViewContext& caller) const;

  // Delivers an event to the listeners of every web view (with `target`: to those whose
  // registered target matches it). `event` must be a valid event name.
  void emit(std::string_view event, const nlohmann::json& payload,
            const EventTarget* target = nullptr);

  // What the bridge keeps for pages at this moment, counted in its own containers: for leak
  // checks of long runs.
  struct Census {
    std::size_t listeners = 0;     // registered event listeners
    std::size_t held_answers = 0;  // answers waiting for their page to fetch them
    std::size_t documents = 0;     // web views whose shown document generation is kept
  };
  Census census() const;

  const InvokeKey& invoke_key() const { return key_; }
  platform::WindowShell& shell() { return shell_; }
  const PermissionAuthority& permissions() const { return permissions_; }
  ListenerRegistry& listeners() { return listeners_; }
  PendingChannelData& channel_data() { return channel_; }
  WorkerPool& workers() { return workers_; }

 private:
  // A call that passed every check that needs no arguments: the key, the caller's grants and
  // the command's handler.
  struct Admitted {
    CallContext context;
    const CommandHandler* handler = nullptr;
    std::string argument_command;  // the name its Arguments carry
  };
  // Admits the call of `request` (its body not looked at); nothing when it was refused, which
  // `reply` has been told unless the key was wrong.
  std::optional<Admitted> admit(const platform::WebViewContext& caller, InvokeRequest& request,
                                const Reply& reply);
  // Runs an admitted call with its arguments.
  static void run(const Admitted& call, const InvokeBody& body, Reply reply);

  platform::WindowShell& shell_;
  const PermissionAuthority& permissions_;
  const InvokeKey key_;
  const LocalContent local_content_;
  PluginRegistry plugins_;
  CommandGroup own_commands_{""};
  PendingChannelData channel_;
  ListenerRegistry listeners_;
  // The document generation that each web view shows; read and written on the loop thread.
  std::map<std::string, std::uint64_t, std::less<>> generations_;
  WorkerPool workers_;  // last: its threads stop before the rest goes away
};

}  // namespace tarmel::bridge
