// The registered plugin command groups, by name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/command_group.h"

namespace tarmel::bridge {

class PluginRegistry {
 public:
  // Registers `group` under its name, replacing a group of the same name.
  void add(std::shared_ptr<const CommandGroup> group);
  // The group named `name`, or null. Groups are never changed once registered, so the caller
  // may run a command of the returned group without holding the registry's lock.
  std::shared_ptr<const CommandGroup> find(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const CommandGroup>, std::less<>> groups_;
};

}  // namespace tarmel::bridge
