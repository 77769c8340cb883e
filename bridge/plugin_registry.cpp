/*
 * Keeps the groups in a map behind one mutex, locked just for the map access. A found group is
 * shared, so it survives a later replacement.
 */
#include "bridge/plugin_registry.h"

namespace tarmel::bridge {

void PluginRegistry::add(std::shared_ptr<const CommandGroup> group) {
  std::lock_guard lock(mutex_);
  const std::string name = group->name();
  groups_.insert_or_assign(name, std::move(group));
}

std::shared_ptr<const CommandGroup> PluginRegistry::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : it->second;
}

}  // namespace tarmel::bridge
