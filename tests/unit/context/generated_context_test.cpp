/*
 * Checks what build_generated_context() puts together (window configuration, package metadata,
 * assets and icon) and the product identity constants. The fixture builds a new context before
 * each of its tests, which then read it through config() or context_.
 */
#include "context/generated_context.h"

#include <gtest/gtest.h>

#include "context/product_identity.h"

namespace tarmel {
namespace {

class GeneratedContextTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference
  // context_ without checking it.
  void SetUp() override {
    auto built = build_generated_context();
    ASSERT_TRUE(built.ok()) << built.error().message;
    context_ = std::move(built).value();
  }

  const ShellConfig& config() const { return context_->config; }

  // Stays empty until SetUp has succeeded.
  std::optional<GeneratedContext> context_;
};

TEST_F(GeneratedContextTest, ConfigurationNamesTheProfileFolderAndDescribesTheWindows) {
  EXPECT_EQ(config().identifier, APP_IDENTIFIER);
  EXPECT_EQ(config().title, "Tarmel ERP");
  EXPECT_EQ(config().user_agent,
            "Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) "
            "TarmelDesktop/1.0");
  EXPECT_EQ((std::pair{config().inner_size.width, config().inner_size.height}),
            (std::pair{1440, 900}));
  EXPECT_EQ((std::pair{config().min_inner_size.width, config().min_inner_size.height}),
            (std::pair{1024, 700}));
  EXPECT_EQ(config().bridge_pattern, "brownfield");
}

TEST(ProductIdentity, OneDefinitionForTheShellAndThePackage) {
  EXPECT_EQ(PRODUCT_NAME, "Tarmel ERP");
  EXPECT_EQ(PRODUCT_VERSION, "1.0.0");
  EXPECT_EQ(PACKAGE_NAME, "tarmel-erp");
  EXPECT_EQ(MAKER, "Tarmel GmbH");
  EXPECT_EQ(LEGAL_NOTICE, "\u00a9 Tarmel GmbH");
}

TEST_F(GeneratedContextTest, PackageMetadataCarriesTheParsedVersion) {
  const PackageMetadata& package = context_->package;
  EXPECT_EQ(package.name, "Tarmel ERP");
  EXPECT_EQ(package.version, (semver::Version{1, 0, 0, "", ""}));
  // Formatting the parsed version has to give back the text it came from.
  EXPECT_EQ(semver::to_string(package.version), "1.0.0");
  EXPECT_EQ(package.authors, "Tarmel GmbH");
  EXPECT_EQ(package.description,
            "Tarmel ERP \xe2\x80\x94 Das ERP-System f\xc3\xbcr Cannabis-Apotheken");
  // The size counts bytes, not characters: the dash takes three bytes and the "ü" two, so 50
  // characters make 53 bytes.
  EXPECT_EQ(package.description.size(), 53u);
  EXPECT_EQ(package.package_name, "tarmel-erp");
}

TEST_F(GeneratedContextTest, CarriesTheAssetsAndTheDefaultWindowIcon) {
  EXPECT_TRUE(context_->assets.get("/index.html").has_value());
  const WindowIcon& icon = context_->default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 x 16 pixels of four bytes each are 1024 bytes.
  EXPECT_EQ(icon.rgba.size(), 1024u);
}

}  // namespace
}  // namespace tarmel
