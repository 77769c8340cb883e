#include "support/path/windows_path.h"

#include <algorithm>

#include "support/path/path_segments.h"

namespace tarmel::windows_path {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The beginning of a path before its segments.
struct Root {
  std::string device;   // "C:" as written, "\\server\share" written with "\", or empty
  bool rooted = false;  // a separator follows the device, or the path begins with one
  std::size_t end = 0;  // where the segments begin
};

std::size_t skip(std::string_view path, std::size_t at, bool separators) {
  while (at < path.size() && is_separator(path[at]) == separators) ++at;
  return at;
}

Root root_of(std::string_view path) {
  Root root;
  if (path.empty()) return root;
  if (is_separator(path[0])) {
    root.rooted = true;
    root.end = 1;
    if (path.size() > 1 && is_separator(path[1])) {
      // "\\server\share": both names present, else only a rooted path.
      const std::size_t server_end = skip(path, 2, false);
      const std::size_t share_start = skip(path, server_end, true);
      const std::size_t share_end = skip(path, share_start, false);
      if (server_end > 2 && share_start > server_end && share_end > share_start) {
        root.device = "\\\\" + std::string(path.substr(2, server_end - 2)) + "\\" +
                      std::string(path.substr(share_start, share_end - share_start));
        root.end = share_end;
      }
    }
  } else if (path.size() > 1 && is_drive_letter(path[0]) && path[1] == ':') {
    root.device = std::string(path.substr(0, 2));
    root.rooted = path.size() > 2 && is_separator(path[2]);
    root.end = root.rooted ? 3 : 2;
  }
  return root;
}

std::string fold(std::string_view tail, bool rooted) {
  return path_rules::fold_segments(tail, !rooted, is_separator, '\\');
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

std::string_view strip_trailing_separators(std::string_view path, std::size_t keep = 0) {
  while (path.size() > keep && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  const Root root = root_of(path);
  return root.rooted && !root.device.empty();
}

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const Root root = root_of(path);
  std::string tail = fold(path.substr(root.end), root.rooted);
  if (tail.empty() && !root.rooted) tail = ".";
  if (!tail.empty() && is_separator(path.back())) tail += '\\';
  return root.device + (root.rooted ? "\\" : "") + tail;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  std::string_view first;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (joined.empty())
      first = part;
    else
      joined += '\\';
    joined += part;
  }
  if (joined.empty()) return ".";
  // Separators that only the joining put side by side at the start make no share: a share is
  // meant only when the first part itself begins with exactly two and a name.
  const bool share_meant = first.size() > 2 && is_separator(first[0]) && is_separator(first[1]) &&
                           !is_separator(first[2]);
  const std::size_t leading = skip(joined, 0, true);
  if (!share_meant && leading >= 2) joined = "\\" + joined.substr(leading);
  return normalize_path(joined);
}

std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string device;
  std::string tail;
  bool rooted = false;
  // Takes `path` into the result unless it is on another device; true once nothing more is
  // needed.
  auto take = [&](std::string_view path) {
    const Root root = root_of(path);
    if (!root.device.empty()) {
      if (device.empty())
        device = root.device;
      else if (lower_case(root.device) != lower_case(device))
        return false;
    }
    if (!rooted) {
      tail = std::string(path.substr(root.end)) + "\\" + tail;
      rooted = root.rooted;
    }
    return rooted && !device.empty();
  };
  bool done = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !done; ++it)
    if (!it->empty()) done = take(*it);
  if (!done) {
    // A drive named by a part and not that of the current folder: from the drive's root.
    const bool other_drive =
        !device.empty() && lower_case(root_of(cwd).device) != lower_case(device);
    done = take(other_drive ? device + "\\" : std::string(cwd));
  }
  tail = fold(tail, rooted);
  if (rooted) return device + "\\" + tail;
  const std::string relative = device + tail;
  return relative.empty() ? "." : relative;
}

std::string dirname_of(std::string_view path) {
  if (path.empty()) return ".";
  const Root root = root_of(path);
  // What is kept when no segment is left: the drive and its separator, or the share and the
  // separator after it.
  std::size_t root_length = root.end;
  if (!root.device.empty() && root.device[0] == '\\' && root.end < path.size()) ++root_length;
  const std::string_view rest = strip_trailing_separators(path.substr(root.end));
  std::size_t last = rest.size();
  while (last > 0 && !is_separator(rest[last - 1])) --last;
  if (last == 0) return root_length ? std::string(path.substr(0, root_length)) : ".";
  return std::string(strip_trailing_separators(path.substr(0, root.end + last), root_length));
}

std::string basename_of(std::string_view path, std::string_view ext) {
  if (path.size() > 1 && is_drive_letter(path[0]) && path[1] == ':') path.remove_prefix(2);
  path = strip_trailing_separators(path);
  std::size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  const std::string_view base = path.substr(start);
  return path_rules::without_extension(base, ext);
}

std::string extname_of(std::string_view path) {
  return path_rules::extension_of(basename_of(path));
}

}  // namespace tarmel::windows_path
