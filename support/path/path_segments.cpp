/*
 * Splits, folds and rejoins path text without touching the file system. The platform's rules pass
 * in their separators and whether the path may climb, after dealing with the root themselves.
 */
#include "support/path/path_segments.h"

#include <vector>

namespace tarmel::path_rules {

std::string fold_segments(std::string_view tail, bool may_climb, bool (*is_separator)(char),
                          char separator) {
  // Views into `tail`, so nothing is copied until the join.
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= tail.size()) {
    std::size_t end = start;
    while (end < tail.size() && !is_separator(tail[end])) ++end;
    const std::string_view segment = tail.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A kept ".." is never cancelled by the next one. "a/../../b" gives "../b" when climbing is
      // allowed and "b" when not.
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (may_climb)
        kept.push_back(segment);
      continue;
    }
    kept.push_back(segment);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += separator;
    out += kept[i];
  }
  return out;
}

std::string without_extension(std::string_view base, std::string_view ext) {
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
    base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extension_of(std::string_view base) {
  const auto dot = base.rfind('.');
  // ".profile" has no extension, "a.tar.gz" has ".gz" and "a." has ".".
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(base.substr(dot));
}

}  // namespace tarmel::path_rules
