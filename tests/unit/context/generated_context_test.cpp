#include "context/generated_context.h"

#include <gtest/gtest.h>

#include "context/build_settings.h"

namespace tarmel {
namespace {

class GeneratedContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_generated_context();
    ASSERT_TRUE(built.ok()) << built.error().message;
    context_ = std::move(built).value();
  }

  const ShellConfig& config() const { return context_->config; }

  std::optional<GeneratedContext> context_;
};

TEST_F(GeneratedContextTest, IdentityNamesTheProductAndItsProfileFolder) {
  EXPECT_EQ(config().identity.product_name, "Tarmel ERP");
  EXPECT_EQ(config().identity.version, "1.0.0");
  EXPECT_EQ(config().identity.identifier, APP_IDENTIFIER);
  EXPECT_FALSE(config().identity.main_binary_name.has_value());
}

// The values the injected page scripts and the asset protocol act on.
TEST_F(GeneratedContextTest, ApplicationSettingsLeavePagesUnrestrictedButWithoutGlobalApi) {
  const ApplicationConfig& app = config().app;
  EXPECT_TRUE(app.windows.empty());  // the set-up step creates the main window in code
  EXPECT_FALSE(app.content_security_policy.has_value());
  EXPECT_FALSE(app.dev_content_security_policy.has_value());
  EXPECT_TRUE(app.disable_asset_policy_rewriting);
  EXPECT_FALSE(app.freeze_prototype);
  EXPECT_EQ(app.bridge_pattern, "brownfield");
  EXPECT_FALSE(app.global_api);
  EXPECT_FALSE(app.file_asset_protocol.enabled);
  EXPECT_TRUE(app.file_asset_protocol.scope.empty());
  EXPECT_TRUE(app.capabilities.empty());  // every capability of the project applies
  EXPECT_TRUE(app.asset_headers.empty());
  EXPECT_FALSE(app.tray_icon.has_value());
}

TEST_F(GeneratedContextTest, BuildAndPackagingSettings) {
  EXPECT_EQ(config().build.dev_server_url.href(), "http://localhost:3000/erp");
  EXPECT_EQ(config().build.dev_server_url.origin(), "http://localhost:3000");
  EXPECT_EQ(config().build.frontend_dir, "../frontend");
  EXPECT_TRUE(config().packaging.enabled);
  EXPECT_EQ(
      config().packaging.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config().packaging.publisher, "Tarmel GmbH");
  EXPECT_EQ(config().packaging.legal_notice, "\u00a9 Tarmel GmbH");
}

TEST_F(GeneratedContextTest, ServicesReceiveTheirOwnEntryOrNull) {
  EXPECT_EQ(config().services.size(), 1u);
  EXPECT_EQ(service_settings_for(config(), "updater"),
            nlohmann::json::parse(R"({"active":false})"));
  EXPECT_TRUE(service_settings_for(config(), "opener").is_null());
  EXPECT_TRUE(service_settings_for(config(), "").is_null());
}

TEST_F(GeneratedContextTest, PackageMetadataCarriesTheParsedVersion) {
  const PackageMetadata& package = context_->package;
  EXPECT_EQ(package.name, "Tarmel ERP");
  EXPECT_EQ(package.version, (semver::Version{1, 0, 0, "", ""}));
  EXPECT_EQ(semver::to_string(package.version), "1.0.0");
  EXPECT_EQ(package.authors, "Tarmel GmbH");
  EXPECT_EQ(package.description,
            "Tarmel ERP \xe2\x80\x94 Das ERP-System f\xc3\xbcr Cannabis-Apotheken");
  EXPECT_EQ(package.description.size(), 53u);
  EXPECT_EQ(package.package_name, "tarmel-erp");
}

TEST_F(GeneratedContextTest, CarriesTheAssetsAndTheDefaultWindowIcon) {
  EXPECT_TRUE(context_->assets.get("/index.html").has_value());
  const WindowIcon& icon = context_->default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  EXPECT_EQ(icon.rgba.size(), 1024u);
}

}  // namespace
}  // namespace tarmel
