// The package metadata a page can read through the "app" commands (name, version, ...).
#pragma once

#include <string>

#include "support/result.h"
#include "support/semver.h"

namespace tarmel {

struct PackageMetadata {
  std::string name;
  semver::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Fills the metadata from the build's constants; fails when the version does not parse.
Result<PackageMetadata> build_package_metadata();

}  // namespace tarmel
