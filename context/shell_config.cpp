#include "context/shell_config.h"

#include "context/build_settings.h"
#include "context/product_identity.h"

namespace tarmel {
namespace {

// The development server that development runs of the build tool serve the front end from.
constexpr std::string_view DEV_SERVER_URL = "http://localhost:3000/erp";
constexpr std::string_view FRONTEND_DIR = "../frontend";
constexpr std::string_view BRIDGE_PATTERN = "brownfield";

IdentityConfig identity_config() {
  return {
      .product_name = std::string(PRODUCT_NAME),
      .version = std::string(PRODUCT_VERSION),
      .identifier = std::string(APP_IDENTIFIER),
      .main_binary_name = std::nullopt,
  };
}

ApplicationConfig application_config() {
  ApplicationConfig app;
  app.disable_asset_policy_rewriting = true;
  app.bridge_pattern = std::string(BRIDGE_PATTERN);
  return app;
}

PackagingConfig packaging_config() {
  return {
      .enabled = true,
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .publisher = std::string(MAKER),
      .legal_notice = std::string(LEGAL_NOTICE),
  };
}

}  // namespace

Result<ShellConfig> build_shell_config() {
  auto dev_server_url = url::parse(DEV_SERVER_URL);
  if (!dev_server_url) {
    return Error{"the development server address \"" + std::string(DEV_SERVER_URL) +
                 "\" does not parse: " + dev_server_url.error().message};
  }

  ShellConfig config;
  config.identity = identity_config();
  config.app = application_config();
  config.build = {.dev_server_url = std::move(*dev_server_url),
                  .frontend_dir = std::string(FRONTEND_DIR)};
  config.packaging = packaging_config();
  // Kept for the installer build; no service of the shell is named "updater".
  config.services.emplace("updater", nlohmann::json{{"active", false}});
  return config;
}

nlohmann::json service_settings_for(const ShellConfig& config, std::string_view service) {
  const auto entry = config.services.find(service);
  return entry == config.services.end() ? nlohmann::json() : entry->second;
}

}  // namespace tarmel
