/*
 * Splits a version text from its end inwards. parse cuts off what follows the first "+" as build
 * metadata, then what follows the first "-" of the remainder as the pre-release, and reads what is
 * left as three dotted numbers. The first part that fails ends the parse with an Error naming it,
 * so no half-filled Version is returned. to_string joins the parts again and gives back exactly
 * the text that parse accepted.
 */
#include "support/semver.h"

#include <limits>

namespace tarmel::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// An empty text passes too, so parse_number and check_identifiers test for emptiness themselves.
bool is_numeric(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A version number: digits only, no leading zero, fits in 64 bits.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || !is_numeric(text)) {
    return Error{std::string(what) + " version is not a number"};
  }
  if (text.size() > 1 && text[0] == '0') {
    return Error{std::string(what) + " version has a leading zero"};
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. For digit 5 the
    // bound is 1844674407370955161, which still admits 18446744073709551615; for digit 6 it is one
    // lower, so the same value is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return Error{std::string(what) + " version is too large"};
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Numeric pre-release identifiers
// must not have a leading zero; build metadata may.
Result<void> check_identifiers(std::string_view text, bool pre_release) {
  const std::string what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return Error{what + " has an empty identifier"};
    for (char c : id) {
      if (!is_identifier_char(c)) return Error{what + " has an invalid character"};
    }
    // "0" alone and "0a" pass; "01" does not.
    if (pre_release && id.size() > 1 && id[0] == '0' && is_numeric(id)) {
      return Error{what + " identifier has a leading zero"};
    }
    if (dot == std::string_view::npos) return success();
    // After a trailing dot `start` equals the text's size, so the next identifier is empty and
    // "rc." is refused.
    start = dot + 1;
  }
}

}  // namespace

Result<Version> parse(std::string_view text) {
  Version version;

  // The build metadata must go first because it may hold a "-": searching "1.0.0+a-b" for the dash
  // first would take "b" for a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (auto checked = check_identifiers(version.build, false); !checked) return checked.error();
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (auto checked = check_identifiers(version.pre_release, true); !checked) {
      return checked.error();
    }
    text = text.substr(0, dash);
  }

  const std::size_t first_dot = text.find('.');
  const std::size_t second_dot =
      first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) {
    return Error{"expected major.minor.patch"};
  }
  auto major = parse_number(text.substr(0, first_dot), "major");
  if (!major) return major.error();
  auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(text.substr(second_dot + 1), "patch");
  if (!patch) return patch.error();

  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string to_string(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace tarmel::semver
