// "event": listen, unlisten, emit, emit_to.
#include "bridge/commands/builtin_groups.h"
#include "bridge/events.h"

namespace tarmel::bridge {

namespace {

Result<std::string> event_name(const Arguments& arguments) {
  auto name = arguments.string("event");
  if (!name) return name.error();
  if (!is_valid_event_name(*name)) return arguments.invalid("event", INVALID_EVENT_NAME_TEXT);
  return name;
}

Result<EventTarget> event_target(const Arguments& arguments) {
  auto value = arguments.required("target");
  if (!value) return value.error();
  auto target = EventTarget::from_json(*value);
  if (!target) return arguments.invalid("target", target.error().message);
  return target;
}

// A payload that is absent and one that cannot be read both become JSON null, so neither makes the
// emit fail.
nlohmann::json payload(const Arguments& arguments) {
  auto value = arguments.optional("payload");
  return value && value->has_value() ? **value : nlohmann::json(nullptr);
}

}  // namespace

// The handlers keep a reference to bridge, so it must outlive the returned group.
std::shared_ptr<const CommandGroup> make_event_commands(Bridge& bridge) {
  auto group = std::make_shared<CommandGroup>("event");
  group->add_sync(
      "listen",
      [&bridge](const CallContext& context, const Arguments& arguments) -> Result<nlohmann::json> {
        // Arguments are checked in turn, and the first failure ends the call before an id is taken
        // or a script is sent.
        auto event = event_name(arguments);
        if (!event) return event.error();
        auto target = event_target(arguments);
        if (!target) return target.error();
        auto handler = arguments.u32("handler");
        if (!handler) return handler.error();
        // A listener of a document that is gone would receive the next document's events.
        if (!bridge.is_current_document(context.caller))
          return Error{"the calling document is no longer shown"};
        // The id is taken before the script is built because the script and the record below must
        // carry the same one; it is also the answer, and unlisten expects it as eventId.
        const std::uint32_t id = bridge.listeners().next_id();
        (void)bridge.shell().evaluate_script(context.caller.web_view_label,
                                             listen_script(*event, id, *target, *handler));
        // The script's outcome is discarded, so the record is added either way. The target is
        // moved only now, after listen_script has read it.
        bridge.listeners().add(context.caller.web_view_label, *event, id, std::move(*target));
        return nlohmann::json(id);
      });
  group->add_sync(
      "unlisten",
      [&bridge](const CallContext&, const Arguments& arguments) -> Result<nlohmann::json> {
        auto event = event_name(arguments);
        if (!event) return event.error();
        auto id = arguments.u32("eventId");
        if (!id) return id.error();
        // The answer is null whether or not a listener had this id.
        bridge.listeners().remove(*event, *id);
        return nlohmann::json(nullptr);
      });
  group->add_sync(
      "emit", [&bridge](const CallContext&, const Arguments& arguments) -> Result<nlohmann::json> {
        auto event = event_name(arguments);
        if (!event) return event.error();
        bridge.emit(*event, payload(arguments));
        return nlohmann::json(nullptr);
      });
  group->add_sync(
      "emit_to",
      [&bridge](const CallContext&, const Arguments& arguments) -> Result<nlohmann::json> {
        // The target is checked before the event here, so a call with both wrong reports the
        // target.
        auto target = event_target(arguments);
        if (!target) return target.error();
        auto event = event_name(arguments);
        if (!event) return event.error();
        // The target goes by address and lives only until this handler returns; the plain emit
        // passes none.
        bridge.emit(*event, payload(arguments), &*target);
        return nlohmann::json(nullptr);
      });
  return group;
}

}  // namespace tarmel::bridge
