/*
 * Keeps the listeners in a map of web views, each holding a map from event name to listeners in
 * the order they were added. One mutex guards these maps in each method here, while ids come from
 * an atomic counter outside it. collect returns copies, so a caller can go on to deliver the event
 * after the lock is released.
 */
#include "bridge/listener_registry.h"

#include <algorithm>

namespace tarmel::bridge {

void ListenerRegistry::add(std::string_view web_view_label, std::string_view event,
                           std::uint32_t id, EventTarget target) {
  std::lock_guard lock(mutex_);
  auto web_view = web_views_.find(web_view_label);
  if (web_view == web_views_.end())
    web_view = web_views_.emplace(std::string(web_view_label), ByEvent{}).first;
  auto listeners = web_view->second.find(event);
  if (listeners == web_view->second.end())
    listeners = web_view->second.emplace(std::string(event), std::vector<Listener>{}).first;
  // Nothing checks for an id that is already present: one added twice appears twice in a delivery.
  listeners->second.push_back({id, std::move(target)});
}

void ListenerRegistry::remove(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // The caller gives no label, so every web view is searched. Emptied lists stay in the map;
  // collect and size cope with them.
  for (auto& [label, by_event] : web_views_) {
    const auto listeners = by_event.find(event);
    if (listeners == by_event.end()) continue;
    std::erase_if(listeners->second, [id](const Listener& l) { return l.id == id; });
  }
}

void ListenerRegistry::remove_web_view(std::string_view web_view_label) {
  std::lock_guard lock(mutex_);
  if (const auto web_view = web_views_.find(web_view_label); web_view != web_views_.end())
    web_views_.erase(web_view);
}

std::size_t ListenerRegistry::size() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [label, by_event] : web_views_)
    for (const auto& [event, listeners] : by_event) count += listeners.size();
  return count;
}

std::vector<ListenerRegistry::Delivery> ListenerRegistry::collect(
    std::string_view event, const EventTarget* emitted) const {
  std::lock_guard lock(mutex_);
  std::vector<Delivery> out;
  for (const auto& [label, by_event] : web_views_) {
    const auto listeners = by_event.find(event);
    if (listeners == by_event.end()) continue;
    Delivery delivery{label, {}};
    for (const auto& listener : listeners->second)
      if (emitted == nullptr || event_target_matches(*emitted, listener.target))
        delivery.ids.push_back(listener.id);
    if (!delivery.ids.empty()) out.push_back(std::move(delivery));
  }
  return out;
}

void ListenerRegistry::clear() {
  std::lock_guard lock(mutex_);
  web_views_.clear();
  // Relaxed order is enough, as the counter only hands out numbers and guards no other data.
  next_id_.store(0, std::memory_order_relaxed);
}

}  // namespace tarmel::bridge
