#include "platform/window_creation_check.h"

#include <string>

#include "support/label_rule.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view LABEL_CHARACTERS_ERROR =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";
constexpr std::string_view DATA_URL_ERROR =
    "invalid window url: data URLs are not supported without the `webview-data-url` feature.";

}  // namespace

Result<void> check_window_creation(std::string_view label, std::string_view url,
                                   bool label_in_use) {
  if (!is_valid_label(label)) return Error{std::string(LABEL_CHARACTERS_ERROR)};
  // Every window holds one web view under its own label, and the web view is the first
  // thing a creation would add; so a label in use is reported as the web view's.
  if (label_in_use)
    return Error{"a webview with label `" + std::string(label) + "` already exists"};
  // The URL arrives serialised, so its scheme is already in lower case.
  if (url.starts_with("data:")) return Error{std::string(DATA_URL_ERROR)};
  return success();
}

}  // namespace tarmel::platform
