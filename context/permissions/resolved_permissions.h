// The resolved permission set: which commands a page may call, from which windows, web views
// and origins. The build computes it from the permission manifests and the capabilities
// (tools/permission_resolver) and compiles it in; nothing changes it at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/permissions/url_pattern.h"

namespace tarmel {

// Manifest key of the program's own commands. When a manifest with this key exists, own
// commands need a grant like plugin commands do.
inline constexpr std::string_view APP_MANIFEST_KEY = "__app-acl__";

// Entries that widen (allow) or narrow (deny) what a command may touch.
struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// One way a command is granted (or denied).
struct Grant {
  std::optional<UrlPattern> remote;    // absent: content that the shell serves itself
  std::vector<std::string> windows;    // glob patterns over window labels
  std::vector<std::string> web_views;  // glob patterns over web view labels
  std::optional<std::uint64_t> scope;  // key into ResolvedPermissions::command_scopes
};

struct ResolvedPermissions {
  // Full command name ("plugin:window|title", or an own command's plain name) to its grants.
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  // Group name ("opener") to the scope that applies to all of its commands.
  std::map<std::string, Scope, std::less<>> global_scopes;
  // True when a manifest exists under APP_MANIFEST_KEY.
  bool has_app_manifest = false;
};

// The compiled resolved set of this build (generated source).
ResolvedPermissions build_resolved_permissions();

}  // namespace tarmel
