// The shell's configuration record, compiled in: identity, application, build, packaging and
// service settings. Fields left at the window framework's defaults are here too, because
// their values decide what a page sees (the bridge pattern, the prototype freeze, ...).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/url/url.h"

namespace tarmel {

struct IdentityConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the web view's profile folder
  std::optional<std::string> main_binary_name;  // unset: the executable takes the package name
};

// The local-file asset protocol, through which pages could fetch files of the machine.
struct FileAssetProtocolConfig {
  bool enabled = false;
  std::vector<std::string> scope;  // path globs the protocol may serve
};

struct ApplicationConfig {
  std::vector<std::string> windows;  // labels of windows created from the configuration
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool disable_asset_policy_rewriting = false;
  FileAssetProtocolConfig file_asset_protocol;
  std::string bridge_pattern;             // "brownfield": pages talk to the shell directly
  std::vector<std::string> capabilities;  // empty: every capability of the project applies
  std::map<std::string, std::string> asset_headers;  // extra headers for built-in pages
  std::optional<std::string> tray_icon;
  bool global_api = false;  // inject the global API scripts into pages
  bool macos_private_api = false;
  bool linux_application_id = false;
};

struct BuildConfig {
  url::Url dev_server_url;   // used only by development runs of the build tool
  std::string frontend_dir;  // relative to the configuration's folder
};

struct PackagingConfig {
  bool enabled = false;
  std::vector<std::string> icons;  // relative to the project folder, in this order
  std::string publisher;
  std::string legal_notice;
};

// Service name -> the JSON value that service reads when it is registered.
using ServiceSettings = std::map<std::string, nlohmann::json, std::less<>>;

struct ShellConfig {
  IdentityConfig identity;
  ApplicationConfig app;
  BuildConfig build;
  PackagingConfig packaging;
  ServiceSettings services;
};

// Fills the record from the build's constants; fails when a constant does not parse.
Result<ShellConfig> build_shell_config();

// The entry a service receives when it is registered: its own, or JSON null without one.
nlohmann::json service_settings_for(const ShellConfig& config, std::string_view service);

}  // namespace tarmel
