/*
 * Checks that text_for_display() shortens long text at a byte limit without splitting a UTF-8
 * character, and replaces bytes that are not UTF-8. The expected values are built from
 * DISPLAY_TEXT_LIMIT and CUT_MARK.
 */
#include "platform/web_view/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarmel::platform {
namespace {

// `count` copies of `unit`.
std::string repeated(const std::string& unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(DisplayText, KeepsWhatFitsAndCutsTheRestBeforeACharacter) {
  const std::string cut_mark(CUT_MARK);
  // "ä" is 2 bytes, "€" 3 and "😀" 4: the limit falls at each offset inside one of them.
  const std::string a_umlaut = "\u00e4", euro = "\u20ac", smile = "\U0001F600";
  struct Case {
    const char* why;
    std::string text;
    std::string shown;
  };
  // The limit counts bytes of the input, and the cut mark comes on top of it. A character that
  // would cross the limit is dropped whole: with a limit of 10, "x" and two-byte characters leave
  // 1 + 4 * 2 = 9 bytes before the mark. Each stray byte turns into one U+FFFD of three bytes, yet
  // still counts as one: the two that fit in the last row are both shown.
  const Case cases[] = {
      {"short", "Tarmel ERP", "Tarmel ERP"},
      {"empty", "", ""},
      {"exactly the limit", std::string(DISPLAY_TEXT_LIMIT, 'x'),
       std::string(DISPLAY_TEXT_LIMIT, 'x')},
      {"one byte over", std::string(DISPLAY_TEXT_LIMIT + 1, 'x'),
       std::string(DISPLAY_TEXT_LIMIT, 'x') + cut_mark},
      {"twenty million bytes", std::string(20'000'000, 'x'),
       std::string(DISPLAY_TEXT_LIMIT, 'x') + cut_mark},
      {"two-byte characters, limit between them", repeated(a_umlaut, DISPLAY_TEXT_LIMIT),
       repeated(a_umlaut, DISPLAY_TEXT_LIMIT / 2) + cut_mark},
      {"two-byte character across the limit", "x" + repeated(a_umlaut, DISPLAY_TEXT_LIMIT),
       "x" + repeated(a_umlaut, (DISPLAY_TEXT_LIMIT - 1) / 2) + cut_mark},
      {"three-byte character, limit after its first byte",
       std::string(DISPLAY_TEXT_LIMIT - 1, 'x') + euro,
       std::string(DISPLAY_TEXT_LIMIT - 1, 'x') + cut_mark},
      {"three-byte character, limit after its second byte",
       std::string(DISPLAY_TEXT_LIMIT - 2, 'x') + euro + "y",
       std::string(DISPLAY_TEXT_LIMIT - 2, 'x') + cut_mark},
      {"four-byte character, limit after its third byte",
       std::string(DISPLAY_TEXT_LIMIT - 3, 'x') + smile + "y",
       std::string(DISPLAY_TEXT_LIMIT - 3, 'x') + cut_mark},
      {"four-byte character ends at the limit",
       std::string(DISPLAY_TEXT_LIMIT - 4, 'x') + smile + "y",
       std::string(DISPLAY_TEXT_LIMIT - 4, 'x') + smile + cut_mark},
      {"bytes that are not UTF-8",
       "Lager\xff\xc0"
       "x",
       "Lager\uFFFD\uFFFDx"},
      {"a run of stray continuation bytes across the limit",
       std::string(DISPLAY_TEXT_LIMIT - 2, 'x') + std::string(8, '\x80'),
       std::string(DISPLAY_TEXT_LIMIT - 2, 'x') + "\uFFFD\uFFFD" + cut_mark},
  };
  // The row's description is printed on failure instead of the text, which runs to twenty million
  // bytes in one row.
  for (const auto& c : cases) EXPECT_EQ(text_for_display(c.text), c.shown) << c.why;
}

}  // namespace
}  // namespace tarmel::platform
