/*
 * A stored body is handed out at most once: store files it under the next counter value, take
 * moves it out and erases the entry, and one mutex guards the map throughout.
 */
#include "bridge/channel_data.h"

namespace tarmel::bridge {

std::uint32_t PendingChannelData::store(std::string owner, ChannelBody body) {
  // Relaxed order is enough: the atomic increment alone keeps concurrent ids distinct, and the
  // mutex orders access to the map.
  const std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  bodies_.insert_or_assign(id, Held{std::move(owner), std::move(body)});
  return id;
}

std::optional<ChannelBody> PendingChannelData::take(std::string_view asker, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = bodies_.find(id);
  // An unknown id and a wrong asker give the same result, and the wrong asker leaves the body in
  // place for its owner.
  if (it == bodies_.end() || it->second.owner != asker) return std::nullopt;
  ChannelBody body = std::move(it->second.body);
  bodies_.erase(it);
  return body;
}

void PendingChannelData::drop_owner(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(bodies_, [owner](const auto& held) { return held.second.owner == owner; });
}

std::size_t PendingChannelData::size() const {
  std::lock_guard lock(mutex_);
  return bodies_.size();
}

void PendingChannelData::clear() {
  std::lock_guard lock(mutex_);
  bodies_.clear();
  next_id_.store(0, std::memory_order_relaxed);
}

}  // namespace tarmel::bridge
