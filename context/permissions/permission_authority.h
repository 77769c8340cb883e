// The run-time holder of the resolved permission set. The page bridge asks it, for every call,
// which grants admit the command for the calling window, web view and origin.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "context/permissions/resolved_permissions.h"
#include "support/url/url.h"

namespace tarmel {

// Where a call comes from: content that the shell serves itself, or a remote page at a URL.
class CallerOrigin {
 public:
  static CallerOrigin local() { return CallerOrigin(std::nullopt); }
  static CallerOrigin remote(url::Url url) { return CallerOrigin(std::move(url)); }

  bool is_local() const { return !url_.has_value(); }
  // The page URL of remote content; null for local content.
  const url::Url* remote_url() const { return url_ ? &*url_ : nullptr; }

 private:
  explicit CallerOrigin(std::optional<url::Url> url) : url_(std::move(url)) {}
  std::optional<url::Url> url_;
};

class PermissionAuthority {
 public:
  explicit PermissionAuthority(ResolvedPermissions permissions);

  // The grants that admit `command` (its full name) for this caller, or nothing. A matching
  // denial wins over every grant. Held under the authority's lock for one resolution.
  std::optional<std::vector<const Grant*>> resolve(std::string_view command,
                                                   std::string_view window_label,
                                                   std::string_view web_view_label,
                                                   const CallerOrigin& origin) const;

  // The scope that applies to every command of `group`, or null.
  const Scope* global_scope(std::string_view group) const;
  // The scope a grant refers to, or null.
  const Scope* command_scope(std::uint64_t id) const;

  // True when the program's own commands need a grant too.
  bool has_app_manifest() const { return permissions_.has_app_manifest; }

 private:
  mutable std::mutex mutex_;
  const ResolvedPermissions permissions_;
};

}  // namespace tarmel
