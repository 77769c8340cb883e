// Lexical operations on Linux paths ("/" separated), as a page's path API expects them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarmel::posix_path {

// What a page reads as the path separator and the delimiter of path lists.
inline constexpr std::string_view SEPARATOR = "/";
inline constexpr std::string_view DELIMITER = ":";

// Removes "." and empty segments and folds "..": "/a/./b/../c/" -> "/a/c/", "" -> ".".
std::string normalize_path(std::string_view path);
// Joins the non-empty parts with "/" and normalises; "." when nothing is left.
std::string join_paths(const std::vector<std::string>& parts);
// Resolves right to left until a path is absolute, starting from `cwd`; no trailing "/".
std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname_of(std::string_view path);
// The last segment; `ext` is removed from its end if it matches and is not all of it.
std::string basename_of(std::string_view path, std::string_view ext = {});
// From the last "." of the last segment (not a leading one) to its end; "" if none.
std::string extname_of(std::string_view path);
inline bool is_absolute_path(std::string_view path) { return !path.empty() && path[0] == '/'; }

}  // namespace tarmel::posix_path
