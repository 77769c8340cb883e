// Semantic versions: "major.minor.patch", an optional pre-release after "-" and optional
// build metadata after "+", as in Semantic Versioning 2.0.0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, "" when absent
  std::string build;        // dot-separated identifiers, "" when absent

  friend bool operator==(const Version&, const Version&) = default;
};

// Parses `text`; the error names the offending part.
Result<Version> parse(std::string_view text);

// The canonical text of `version`, e.g. "1.0.0" or "2.1.0-rc.1+build.5".
std::string to_string(const Version& version);

}  // namespace tarmel::semver
