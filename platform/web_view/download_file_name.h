// The names under which the shell saves a download: what is left of the server's suggestion,
// and the numbered form that keeps an existing file from being overwritten. Toolkit-free, so
// every back end saves under the same names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarmel::platform {

// The name saved under when the server suggests none that can be used.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "Download";

// The last component of the server's suggested name (after the last "/" or "\"), so that no
// suggestion such as "../x" or "/etc/x" can leave the download folder, without control
// characters, bidirectional formatting characters, invisible format characters (U+200B-U+200F,
// U+202A-U+202E, U+2060-U+2064, U+FEFF) and bytes that are not UTF-8, and stripped of
// leading and trailing dots and spaces (no hidden file, no ".desktop" that poses as a name);
// FALLBACK_DOWNLOAD_NAME when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `name` with " (number)" before its extension, the part from its last dot on ("a.csv" ->
// "a (1).csv"). A name without a dot, or whose only dot leads it (".profile"), has no
// extension and gets the number at its end.
std::string numbered_download_name(std::string_view name, unsigned number);

// The first of `name`, then its numbered forms from 1 on, that `taken` does not claim.
std::string free_download_name(std::string_view name,
                               const std::function<bool(const std::string&)>& taken);

}  // namespace tarmel::platform
