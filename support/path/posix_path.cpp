/*
 * Works on path text alone, so links are not followed and nothing has to exist. Normalising,
 * joining and resolving all end in the shared folding, which drops the leading and trailing slash;
 * each caller puts back what its result needs. The functions for parts of a path only cut the text
 * and fold no "..".
 */
#include "support/path/posix_path.h"

#include "support/path/path_segments.h"

namespace tarmel::posix_path {

namespace {

// Stops at one character, so "///" becomes "/" and the root survives.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool is_slash(char c) { return c == '/'; }

std::string fold_segments(std::string_view path, bool absolute) {
  return path_rules::fold_segments(path, !absolute, is_slash, '/');
}

}  // namespace

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::string body = fold_segments(path, absolute);
  if (body.empty() && !absolute) body = ".";
  // An empty body here means the root, where adding a slash would give "//". A relative "a/../"
  // becomes "./".
  if (!body.empty() && trailing) body += '/';
  return absolute ? "/" + body : body;
}

// A later part with a leading slash does not start over: "a" and "/b" give "a/b".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? "." : normalize_path(joined);
}

std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // With "/x", "a" and "../b" the text grows from "../b" to "/x/a/../b" and folds to "/x/b"; parts
  // before "/x" and `cwd` are not used.
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute_path(*it);
  }
  if (!absolute) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  return "/" + fold_segments(resolved, true);
}

std::string dirname_of(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // Several slashes may stand before the last segment: "/a//b" is cut to "/a/" and then to "/a".
  return std::string(strip_trailing_slashes(path.substr(0, slash)));
}

std::string basename_of(std::string_view path, std::string_view ext) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "";
  const std::string_view base =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  return path_rules::without_extension(base, ext);
}

std::string extname_of(std::string_view path) {
  return path_rules::extension_of(basename_of(path));
}

}  // namespace tarmel::posix_path
