/*
 * Decides whether a window may be created and words the refusal. The label's characters are judged
 * first, so the messages that quote a label hold permitted characters only. The first check that
 * fails gives the answer, and what is already in use comes from the caller.
 */
#include "platform/gtk/window_creation_check.h"

#include <glib.h>

#include <string>

namespace tarmel::platform::gtk {
namespace {

constexpr std::string_view LABEL_CHARACTERS_ERROR =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";
constexpr std::string_view DATA_URL_ERROR =
    "invalid window url: data URLs are not supported without the `webview-data-url` feature.";

bool is_label_character(gunichar c) {
  return g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
}

Error label_error(std::string_view before, std::string_view label, std::string_view after) {
  std::string text(before);
  text += label;
  text += after;
  return Error{std::move(text)};
}

}  // namespace

bool is_valid_window_label(std::string_view label) {
  const char* end = label.data() + label.size();
  // The GLib calls in the loop need valid UTF-8, so the whole label is validated before it is
  // walked.
  if (!g_utf8_validate(label.data(), static_cast<gssize>(label.size()), nullptr)) return false;
  for (const char* p = label.data(); p < end; p = g_utf8_next_char(p)) {
    if (!is_label_character(g_utf8_get_char(p))) return false;
  }
  return true;
}

Result<void> check_window_creation(std::string_view label, std::string_view url, LabelUse use) {
  if (!is_valid_window_label(label)) return Error{std::string(LABEL_CHARACTERS_ERROR)};
  if (use.web_view_exists) return label_error("a webview with label `", label, "` already exists");
  // The URL arrives serialised, so its scheme is already in lower case.
  if (url.starts_with("data:")) return Error{std::string(DATA_URL_ERROR)};
  // Reached last, so a "data:" URL under a label that only a window holds gets the URL message,
  // not this one.
  if (use.window_exists) return label_error("a window with label `", label, "` already exists");
  return success();
}

}  // namespace tarmel::platform::gtk
