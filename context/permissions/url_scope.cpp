/*
 * Checks a URL against the allow and deny entries of a scope.
 */
#include "context/permissions/url_scope.h"

#include <string>

#include "support/glob.h"

namespace tarmel {

namespace {

bool any_entry_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
  for (const auto& entry : entries) {
    // Entries that are not objects, or have no string under "url", match nothing in either list.
    if (!entry.is_object()) continue;
    const auto pattern = entry.find("url");
    if (pattern != entry.end() && pattern->is_string() &&
        glob_match(pattern->get_ref<const std::string&>(), url))
      return true;
  }
  return false;
}

}  // namespace

Result<void> check_url_scope(const Scope* scope, std::string_view url) {
  // Deny wins over allow, and an empty allow list admits no URL.
  if (scope != nullptr && any_entry_matches(scope->allow, url) &&
      !any_entry_matches(scope->deny, url))
    return success();
  return Error{"Not allowed to open url " + std::string(url)};
}

}  // namespace tarmel
