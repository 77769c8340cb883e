// The event listeners that pages have registered, per web view label and event name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/events.h"

namespace tarmel::bridge {

class ListenerRegistry {
 public:
  // A fresh listener id from a process-wide counter.
  std::uint32_t next_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

  void add(std::string_view web_view_label, std::string_view event, std::uint32_t id,
           EventTarget target);
  // Removes listener `id` of `event`, wherever it was registered.
  void remove(std::string_view event, std::uint32_t id);

  // Removes every listener of a web view (its document was replaced).
  void remove_web_view(std::string_view web_view_label);

  struct Delivery {
    std::string web_view_label;
    std::vector<std::uint32_t> ids;
  };
  // Per web view, the ids of the listeners of `event`; with `emitted`, only those whose target
  // matches it. Web views without such listeners are left out.
  std::vector<Delivery> collect(std::string_view event, const EventTarget* emitted) const;

  // How many listeners are registered, over every web view and event.
  std::size_t size() const;

  // Drops every listener and restarts the ids from 0: the registry is as newly made. Only for a
  // bridge none of whose pages remain, since their listener ids would be handed out again.
  void clear();

 private:
  struct Listener {
    std::uint32_t id;
    EventTarget target;
  };
  using ByEvent = std::map<std::string, std::vector<Listener>, std::less<>>;

  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  std::map<std::string, ByEvent, std::less<>> web_views_;
};

}  // namespace tarmel::bridge
