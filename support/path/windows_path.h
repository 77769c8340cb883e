// Lexical operations on Windows paths, as a page's path API expects them: "\" and "/" both
// separate, "\" is written; a path may begin with a drive ("C:") or a UNC share
// ("\\server\share"). A path is absolute only with both a drive or share and a separator after
// it: "C:x" (relative to the drive's current folder) and "\x" (relative to the current drive)
// are not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarmel::windows_path {

// What a page reads as the path separator and the delimiter of path lists.
inline constexpr std::string_view SEPARATOR = "\\";
inline constexpr std::string_view DELIMITER = ";";

// Keeps the root (drive or share written "\\server\share", then "\" when rooted), removes "."
// and empty segments, folds ".." (never above a root) and writes "\": "C:/a/./b/../c/" ->
// "C:\a\c\", "" -> ".", "C:" -> "C:.".
std::string normalize_path(std::string_view path);
// Joins the non-empty parts with "\" and normalises; "." when nothing is left. Leading
// separators of the first part make a share only when it begins with one ("\\server").
std::string join_paths(const std::vector<std::string>& parts);
// Resolves right to left until a path has both a drive or share and a root, starting from
// `cwd`; a drive-relative part ("C:x") takes `cwd` when `cwd` is on that drive, else the
// drive's root. No trailing "\".
std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd);
// The path without its last segment; the root when nothing else is left, "." without a root.
std::string dirname_of(std::string_view path);
// The last segment (after a drive); `ext` is removed from its end if it matches and is not all
// of it.
std::string basename_of(std::string_view path, std::string_view ext = {});
// From the last "." of the last segment (not a leading one) to its end; "" if none.
std::string extname_of(std::string_view path);
bool is_absolute_path(std::string_view path);

}  // namespace tarmel::windows_path
