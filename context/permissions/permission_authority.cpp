/*
 * Decides which grants admit a command for a given window, web view and origin. resolve runs the
 * same matching over the denied and then the allowed entries, so a denial is limited to the
 * callers it describes. The grants and scopes it hands out are pointers into permissions_, which
 * is const, so they stay valid as long as the authority lives.
 */
#include "context/permissions/permission_authority.h"

#include "support/glob.h"

namespace tarmel {

namespace {

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& pattern : patterns)
    if (glob_match(pattern, label)) return true;
  return false;
}

bool grant_matches(const Grant& grant, std::string_view window_label,
                   std::string_view web_view_label, const CallerOrigin& origin) {
  // Local and remote grants exclude each other: a grant with a URL pattern does not admit local
  // content, and one without it does not admit a remote page.
  if (grant.remote) {
    const url::Url* url = origin.remote_url();
    if (url == nullptr || !grant.remote->matches(*url)) return false;
  } else if (!origin.is_local()) {
    return false;
  }
  // One matching label is enough. With windows {"main"} and no web view patterns, every web view
  // in window "main" matches; a grant with both lists empty matches nobody.
  return any_glob_matches(grant.windows, window_label) ||
         any_glob_matches(grant.web_views, web_view_label);
}

std::vector<const Grant*> matching_grants(
    const std::map<std::string, std::vector<Grant>, std::less<>>& map, std::string_view command,
    std::string_view window_label, std::string_view web_view_label, const CallerOrigin& origin) {
  std::vector<const Grant*> out;
  const auto entry = map.find(command);
  if (entry == map.end()) return out;
  for (const auto& grant : entry->second)
    if (grant_matches(grant, window_label, web_view_label, origin)) out.push_back(&grant);
  return out;
}

}  // namespace

PermissionAuthority::PermissionAuthority(ResolvedPermissions permissions)
    : permissions_(std::move(permissions)) {}

std::optional<std::vector<const Grant*>> PermissionAuthority::resolve(
    std::string_view command, std::string_view window_label, std::string_view web_view_label,
    const CallerOrigin& origin) const {
  std::lock_guard lock(mutex_);
  // Checked first, so one matching denial ends the resolution however many grants would allow the
  // command.
  if (!matching_grants(permissions_.denied, command, window_label, web_view_label, origin).empty())
    return std::nullopt;
  auto grants =
      matching_grants(permissions_.allowed, command, window_label, web_view_label, origin);
  // An empty list becomes nullopt, so a caller that gets a value can rely on at least one grant.
  if (grants.empty()) return std::nullopt;
  return grants;
}

const Scope* PermissionAuthority::global_scope(std::string_view group) const {
  const auto it = permissions_.global_scopes.find(group);
  return it == permissions_.global_scopes.end() ? nullptr : &it->second;
}

const Scope* PermissionAuthority::command_scope(std::uint64_t id) const {
  const auto it = permissions_.command_scopes.find(id);
  return it == permissions_.command_scopes.end() ? nullptr : &it->second;
}

}  // namespace tarmel
