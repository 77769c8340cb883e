// "app": what the program is, and listeners for application events.
#include <mutex>
#include <set>
#include <utility>

#include "bridge/commands/builtin_groups.h"

namespace tarmel::bridge {

namespace {

// Page callbacks registered for application-level events, by event name. This platform raises
// no such event, so the records are only kept and removed.
struct AppListeners {
  std::mutex mutex;
  std::set<std::pair<std::string, std::uint32_t>> handlers;
};

Result<nlohmann::json> constant(nlohmann::json value) { return value; }

}  // namespace

std::shared_ptr<const CommandGroup> make_app_commands(AppInfo info) {
  auto group = std::make_shared<CommandGroup>("app");
  auto listeners = std::make_shared<AppListeners>();
  const std::pair<const char*, nlohmann::json> constants[] = {
      {"name", info.name},
      {"version", info.version},
      {"identifier", info.identifier},
      {"tarmel_version", TARMEL_FRAMEWORK_VERSION},
      // How the program was packaged is not recorded in the build.
      {"bundle_type", nullptr},
  };
  for (const auto& [command, value] : constants)
    group->add_sync(
        command, [value = value](const CallContext&, const Arguments&) { return constant(value); });
  group->add_sync(
      "register_listener",
      [listeners](const CallContext&, const Arguments& arguments) -> Result<nlohmann::json> {
        auto event = arguments.string("event");
        if (!event) return event.error();
        auto handler = arguments.u32("handler");
        if (!handler) return handler.error();
        std::lock_guard lock(listeners->mutex);
        listeners->handlers.emplace(*event, *handler);
        return nlohmann::json(nullptr);
      });
  group->add_sync(
      "remove_listener",
      [listeners](const CallContext&, const Arguments& arguments) -> Result<nlohmann::json> {
        auto event = arguments.string("event");
        if (!event) return event.error();
        auto id = arguments.u32("channelId");
        if (!id) return id.error();
        std::lock_guard lock(listeners->mutex);
        if (listeners->handlers.erase({*event, *id}) == 0)
          return Error{"listener for event " + *event + " with id " + std::to_string(*id) +
                       " not found"};
        return nlohmann::json(nullptr);
      });
  return group;
}

}  // namespace tarmel::bridge
