// Answers too large for one evaluated script wait here until the page that asked fetches them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarmel::bridge {

// A stored answer body: JSON text or bytes.
using ChannelBody = std::variant<std::string, std::vector<std::uint8_t>>;

class PendingChannelData {
 public:
  // Stores `body` for the web view `owner` under a fresh id (a process-wide counter from 0)
  // and returns the id.
  std::uint32_t store(std::string owner, ChannelBody body);
  // Removes and returns the body under `id` when the web view `asker` owns it, else nothing:
  // ids are easy to guess, and another web view must not read an answer it did not ask for.
  std::optional<ChannelBody> take(std::string_view asker, std::uint32_t id);
  // Drops every body held for the web view `owner`: the document that asked is gone.
  void drop_owner(std::string_view owner);
  // How many bodies wait to be fetched.
  std::size_t size() const;
  // Drops every stored body and restarts the ids from 0: the store is as newly made. Only for a
  // bridge none of whose pages remain, since their channel ids would be handed out again.
  void clear();

 private:
  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  struct Held {
    std::string owner;
    ChannelBody body;
  };
  std::map<std::uint32_t, Held> bodies_;
};

}  // namespace tarmel::bridge
