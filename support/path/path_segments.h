// What the path rules of every platform share: folding the segments after a path's root, and a
// segment's extension.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::path_rules {

// Drops empty and "." segments of `tail` and folds each ".." into the segment before it. A ".."
// with nothing before it is kept when `may_climb` (a relative path may step above its start)
// and dropped otherwise (nothing is above a root). The segments are split wherever
// `is_separator` says and written joined with `separator`, without a leading or trailing one.
std::string fold_segments(std::string_view tail, bool may_climb, bool (*is_separator)(char),
                          char separator);

// A last segment without `ext` at its end, when it ends so and is more than `ext`.
std::string without_extension(std::string_view base, std::string_view ext);
// The extension of a last segment: from its last "." (not a leading one) to its end; "" if none.
std::string extension_of(std::string_view base);

}  // namespace tarmel::path_rules
