// Text that a page chooses (a window title, a file name) as the shell shows it: cut to what a
// window title or a label can hold. A title of millions of characters would otherwise exceed
// what the display server accepts in one request and end the program. Toolkit-free, so every
// back end shows the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarmel::platform {

// At most this many bytes of a text are shown; no title bar or label shows more.
inline constexpr std::size_t DISPLAY_TEXT_LIMIT = 1024;
// What follows a text that was cut: a horizontal ellipsis.
inline constexpr std::string_view CUT_MARK = "\u2026";

// `text` as UTF-8 that can be shown: its first DISPLAY_TEXT_LIMIT bytes at most, cut before a
// character rather than inside one and then followed by CUT_MARK, and every byte sequence that
// is not well-formed UTF-8 replaced by U+FFFD. A shorter well-formed text is kept as it is.
std::string text_for_display(std::string_view text);

}  // namespace tarmel::platform
