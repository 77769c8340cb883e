/*
 * Copies the product constants into owned strings and parses the version, the one step here that
 * can fail.
 */
#include "context/package_metadata.h"

#include "context/product_identity.h"

namespace tarmel {

Result<PackageMetadata> build_package_metadata() {
  auto version = semver::parse(PRODUCT_VERSION);
  if (!version) {
    // Quotes the rejected text and appends the parser's reason, so the failing constant can be
    // found from the message.
    return Error{"the version \"" + std::string(PRODUCT_VERSION) +
                 "\" is not a semantic version: " + version.error().message};
  }
  return PackageMetadata{
      .name = std::string(PRODUCT_NAME),
      .version = std::move(*version),
      .authors = std::string(MAKER),
      .description = std::string(PACKAGE_DESCRIPTION),
      .package_name = std::string(PACKAGE_NAME),
  };
}

}  // namespace tarmel
