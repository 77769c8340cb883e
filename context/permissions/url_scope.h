// The link-opening service's scope check: which URLs it may hand to the desktop.
#pragma once

#include <string_view>

#include "context/permissions/resolved_permissions.h"
#include "support/result.h"

namespace tarmel {

// Succeeds when `url` matches the "url" glob of at least one allow entry of `scope` and of no
// deny entry ("*" stands for any run of characters, "/" included). Fails with
// "Not allowed to open url {}" otherwise, and when there is no scope at all.
Result<void> check_url_scope(const Scope* scope, std::string_view url);

}  // namespace tarmel
