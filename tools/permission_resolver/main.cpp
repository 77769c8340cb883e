// Build-time permission resolver. Reads the permission manifests (one per command group) and
// the capabilities, expands every permission that the capabilities reference, and writes
//   - a C++ source that defines build_resolved_permissions() (or the function that --function
//     names, for a test build's own set), compiled into the shell, and
//   - resolved-permissions.json, the same set for review and tests.
// Any inconsistency (unknown reference, a cycle, a bad URL pattern, a command listed twice)
// fails the build with a message naming the file and the entry.
//
// Usage: permission_resolver --erp-origin ORIGIN --out-cpp FILE --out-json FILE
//                            [--function NAME] --manifest FILE... --capability FILE...

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "context/permissions/resolved_permissions.h"
#include "context/permissions/url_pattern.h"

namespace {

using nlohmann::json;
using tarmel::Error;
using tarmel::Result;

struct Permission {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<tarmel::Scope> scope;
};

struct Manifest {
  std::string key;
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

struct Capability {
  std::string file;
  std::vector<std::string> windows;
  std::vector<std::string> web_views;
  bool local = false;
  std::vector<tarmel::UrlPattern> remote;
  std::vector<std::string> permissions;
};

Result<json> read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Error{"cannot read " + path};
  json value = json::parse(in, nullptr, false);
  if (value.is_discarded()) return Error{path + ": not valid JSON"};
  return value;
}

std::vector<std::string> string_list(const json& object, const char* member) {
  std::vector<std::string> out;
  if (object.contains(member))
    for (const auto& item : object.at(member)) out.push_back(item.get<std::string>());
  return out;
}

// "set_title" -> "set-title": the name part of the allow-/deny- permissions of a command.
std::string permission_name(std::string command) {
  for (char& c : command)
    if (c == '_') c = '-';
  return command;
}

Result<Manifest> read_manifest(const std::string& path) {
  auto document = read_json(path);
  if (!document) return document.error();
  const json& d = *document;
  Manifest m;
  m.key = d.at("key").get<std::string>();
  for (const auto& command : string_list(d, "commands")) {
    const std::string name = permission_name(command);
    if (!m.permissions.emplace("allow-" + name, Permission{{command}, {}, std::nullopt}).second)
      return Error{path + ": command " + command + " is listed twice"};
    m.permissions.emplace("deny-" + name, Permission{{}, {command}, std::nullopt});
  }
  if (d.contains("permissions")) {
    for (const auto& p : d.at("permissions")) {
      Permission permission{string_list(p, "allow"), string_list(p, "deny"), std::nullopt};
      if (p.contains("scope")) {
        tarmel::Scope scope;
        for (const auto& e : p.at("scope").value("allow", json::array())) scope.allow.push_back(e);
        for (const auto& e : p.at("scope").value("deny", json::array())) scope.deny.push_back(e);
        permission.scope = std::move(scope);
      }
      const auto id = p.at("identifier").get<std::string>();
      if (!m.permissions.emplace(id, std::move(permission)).second)
        return Error{path + ": permission " + id + " is defined twice"};
    }
  }
  m.sets["default"] = string_list(d, "default");
  return m;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

Result<Capability> read_capability(const std::string& path, const std::string& erp_origin) {
  auto document = read_json(path);
  if (!document) return document.error();
  const json& d = *document;
  Capability c;
  c.file = path;
  c.windows = string_list(d, "windows");
  c.web_views = string_list(d, "webviews");
  c.local = d.value("local", false);
  c.permissions = string_list(d, "permissions");
  for (const auto& text : string_list(d, "remote")) {
    auto pattern = tarmel::UrlPattern::parse(replace_all(text, "${ERP_ORIGIN}", erp_origin));
    if (!pattern) return Error{path + ": " + pattern.error().message};
    c.remote.push_back(*pattern);
  }
  if (c.windows.empty() && c.web_views.empty())
    return Error{path + ": a capability must name windows or web views"};
  if (!c.local && c.remote.empty())
    return Error{path + ": a capability must grant local content or remote URLs"};
  return c;
}

class Resolver {
 public:
  explicit Resolver(std::map<std::string, Manifest> manifests) : manifests_(std::move(manifests)) {}

  Result<void> add(const Capability& capability) {
    std::set<std::pair<std::string, std::string>> reached;
    for (const auto& reference : capability.permissions) {
      // A reference without a manifest key names a permission of the program's own manifest.
      auto r = expand(reference, std::string(tarmel::APP_MANIFEST_KEY), capability, reached, 0);
      if (!r) return Error{capability.file + ": " + r.error().message};
    }
    return tarmel::success();
  }

  tarmel::ResolvedPermissions result() && {
    resolved_.has_app_manifest = manifests_.count(std::string(tarmel::APP_MANIFEST_KEY)) != 0;
    return std::move(resolved_);
  }

 private:
  Result<void> expand(const std::string& reference, const std::string& current_key,
                      const Capability& capability,
                      std::set<std::pair<std::string, std::string>>& reached, int depth) {
    if (depth > 16) return Error{"permission sets nest too deep at " + reference};
    std::string key = current_key;
    std::string id = reference;
    if (const auto colon = reference.rfind(':'); colon != std::string::npos) {
      key = reference.substr(0, colon);
      id = reference.substr(colon + 1);
    }
    const auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) return Error{"no permission manifest " + key};
    if (!reached.emplace(key, id).second) return tarmel::success();
    if (const auto set = manifest->second.sets.find(id); set != manifest->second.sets.end()) {
      for (const auto& inner : set->second) {
        auto r = expand(inner, key, capability, reached, depth + 1);
        if (!r) return r;
      }
      return tarmel::success();
    }
    const auto permission = manifest->second.permissions.find(id);
    if (permission == manifest->second.permissions.end())
      return Error{"no permission or set " + id + " in manifest " + key};
    apply(key, permission->second, capability);
    return tarmel::success();
  }

  static std::string group_of(const std::string& key) {
    return key.rfind("core:", 0) == 0 ? key.substr(5) : key;
  }

  static std::string command_name(const std::string& key, const std::string& command) {
    if (key == tarmel::APP_MANIFEST_KEY) return command;
    return "plugin:" + group_of(key) + "|" + command;
  }

  void apply(const std::string& key, const Permission& permission, const Capability& capability) {
    const bool has_commands = !permission.allowed.empty() || !permission.denied.empty();
    if (permission.scope && !has_commands) {
      auto& global = resolved_.global_scopes[group_of(key)];
      global.allow.insert(global.allow.end(), permission.scope->allow.begin(),
                          permission.scope->allow.end());
      global.deny.insert(global.deny.end(), permission.scope->deny.begin(),
                         permission.scope->deny.end());
      return;
    }
    std::optional<std::uint64_t> scope_id;
    if (permission.scope) {
      scope_id = next_scope_id_++;
      resolved_.command_scopes[*scope_id] = *permission.scope;
    }
    for (const auto& command : permission.allowed)
      add_grants(resolved_.allowed[command_name(key, command)], capability, scope_id);
    for (const auto& command : permission.denied)
      add_grants(resolved_.denied[command_name(key, command)], capability, scope_id);
  }

  static void add_grants(std::vector<tarmel::Grant>& grants, const Capability& capability,
                         std::optional<std::uint64_t> scope_id) {
    if (capability.local)
      grants.push_back({std::nullopt, capability.windows, capability.web_views, scope_id});
    for (const auto& pattern : capability.remote)
      grants.push_back({pattern, capability.windows, capability.web_views, scope_id});
  }

  std::map<std::string, Manifest> manifests_;
  tarmel::ResolvedPermissions resolved_;
  std::uint64_t next_scope_id_ = 1;
};

// ---- output -------------------------------------------------------------------------------

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string cpp_strings(const std::vector<std::string>& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + cpp_string(list[i]);
  return out + "}";
}

std::string cpp_json_list(const std::vector<json>& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += std::string(i ? ", " : "") + "nlohmann::json::parse(" + cpp_string(list[i].dump()) + ")";
  return out + "}";
}

std::string cpp_grant(const tarmel::Grant& g) {
  std::string remote = "std::nullopt";
  if (g.remote) {
    remote = "UrlPattern{" + cpp_string(g.remote->text) + ", " + cpp_string(g.remote->scheme) +
             ", " + cpp_string(g.remote->host) + ", " + cpp_string(g.remote->port) + ", " +
             cpp_string(g.remote->path) + "}";
  }
  const std::string scope = g.scope ? std::to_string(*g.scope) + "u" : "std::nullopt";
  return "Grant{" + remote + ", " + cpp_strings(g.windows) + ", " + cpp_strings(g.web_views) +
         ", " + scope + "}";
}

std::string cpp_source(const tarmel::ResolvedPermissions& p, const std::string& function) {
  std::ostringstream out;
  out << "// Generated at build time by tools/permission_resolver from the permission manifests\n"
         "// and the capabilities. Do not edit.\n"
         "#include \"context/permissions/resolved_permissions.h\"\n\n"
         "namespace tarmel {\n\n"
      << "ResolvedPermissions " << function << "();\n\n"
      << "ResolvedPermissions " << function << "() {\n"
      << "  ResolvedPermissions p;\n";
  for (const auto* map : {&p.allowed, &p.denied}) {
    const char* member = map == &p.allowed ? "allowed" : "denied";
    for (const auto& [name, grants] : *map) {
      out << "  p." << member << ".emplace(" << cpp_string(name) << ", std::vector<Grant>{";
      for (std::size_t i = 0; i < grants.size(); ++i)
        out << (i ? ", " : "") << cpp_grant(grants[i]);
      out << "});\n";
    }
  }
  for (const auto& [id, scope] : p.command_scopes)
    out << "  p.command_scopes.emplace(" << id << "u, Scope{" << cpp_json_list(scope.allow) << ", "
        << cpp_json_list(scope.deny) << "});\n";
  for (const auto& [group, scope] : p.global_scopes)
    out << "  p.global_scopes.emplace(" << cpp_string(group) << ", Scope{"
        << cpp_json_list(scope.allow) << ", " << cpp_json_list(scope.deny) << "});\n";
  out << "  p.has_app_manifest = " << (p.has_app_manifest ? "true" : "false") << ";\n"
      << "  return p;\n}\n\n}  // namespace tarmel\n";
  return out.str();
}

json grants_json(const std::vector<tarmel::Grant>& grants) {
  json out = json::array();
  for (const auto& g : grants) {
    json origin = g.remote ? json{{"remote", g.remote->text}} : json("local");
    out.push_back({{"origin", origin},
                   {"windows", g.windows},
                   {"webviews", g.web_views},
                   {"scope", g.scope ? json(*g.scope) : json(nullptr)}});
  }
  return out;
}

json resolved_json(const tarmel::ResolvedPermissions& p) {
  json out{{"allowed", json::object()},
           {"denied", json::object()},
           {"commandScopes", json::object()},
           {"globalScopes", json::object()},
           {"hasAppManifest", p.has_app_manifest}};
  for (const auto& [name, grants] : p.allowed) out["allowed"][name] = grants_json(grants);
  for (const auto& [name, grants] : p.denied) out["denied"][name] = grants_json(grants);
  for (const auto& [id, s] : p.command_scopes)
    out["commandScopes"][std::to_string(id)] = {{"allow", s.allow}, {"deny", s.deny}};
  for (const auto& [group, s] : p.global_scopes)
    out["globalScopes"][group] = {{"allow", s.allow}, {"deny", s.deny}};
  return out;
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::cerr << "permission_resolver: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string erp_origin, out_cpp, out_json, function = "build_resolved_permissions";
  std::vector<std::string> manifest_files, capability_files;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--erp-origin")
      erp_origin = value;
    else if (option == "--out-cpp")
      out_cpp = value;
    else if (option == "--out-json")
      out_json = value;
    else if (option == "--function")
      function = value;
    else if (option == "--manifest")
      manifest_files.push_back(value);
    else if (option == "--capability")
      capability_files.push_back(value);
    else
      return fail("unknown option " + option);
  }
  if (erp_origin.empty() || out_cpp.empty() || out_json.empty())
    return fail("--erp-origin, --out-cpp and --out-json are required");

  try {
    std::map<std::string, Manifest> manifests;
    for (const auto& file : manifest_files) {
      auto manifest = read_manifest(file);
      if (!manifest) return fail(manifest.error().message);
      const std::string key = manifest->key;
      if (!manifests.emplace(key, std::move(*manifest)).second)
        return fail(file + ": a second manifest with key " + key);
    }
    Resolver resolver(std::move(manifests));
    for (const auto& file : capability_files) {
      auto capability = read_capability(file, erp_origin);
      if (!capability) return fail(capability.error().message);
      if (auto r = resolver.add(*capability); !r) return fail(r.error().message);
    }
    const auto resolved = std::move(resolver).result();
    if (!write_file(out_cpp, cpp_source(resolved, function)))
      return fail("cannot write " + out_cpp);
    if (!write_file(out_json, resolved_json(resolved).dump(2) + "\n"))
      return fail("cannot write " + out_json);
  } catch (const json::exception& e) {
    // A member of the wrong type in a manifest or capability.
    return fail(e.what());
  }
  return 0;
}
