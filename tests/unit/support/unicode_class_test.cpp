#include "support/unicode_class.h"

#include <gtest/gtest.h>

namespace tarmel {
namespace {

TEST(UnicodeClass, LettersAndDigitsOfAnyScript) {
  const char32_t accepted[] = {U'a',
                               U'Z',
                               U'0',
                               U'9',
                               U'ä',
                               U'ß',
                               U'Ж',
                               U'中',
                               U'٣' /* Arabic-Indic 3 */,
                               U'Ⅻ' /* Roman numeral, Nl */,
                               U'½' /* No */,
                               U'\u093E' /* Devanagari vowel sign AA: Mc, Alphabetic */,
                               U'\u0345' /* combining ypogegrammeni: Mn, Alphabetic */};
  for (char32_t c : accepted) EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
  const char32_t refused[] = {U' ', U'\'',     U'"',      U'\\',     U'-',  U'_', U'/',     U':',
                              U'<', U'\u2028', U'\u2029', U'\u00A0', U'\0', U'😀', U'\u0301'};
  for (char32_t c : refused) EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
}

TEST(UnicodeClass, AllCodePointsRejectsMalformedUtf8) {
  EXPECT_TRUE(all_code_points("Grüße42", is_alphanumeric));
  EXPECT_TRUE(all_code_points("", is_alphanumeric));
  EXPECT_FALSE(all_code_points("a b", is_alphanumeric));
  EXPECT_FALSE(all_code_points("a\xC3", is_alphanumeric));         // truncated sequence
  EXPECT_FALSE(all_code_points("\xC0\xAF", is_alphanumeric));      // overlong "/"
  EXPECT_FALSE(all_code_points("\xED\xA0\x80", is_alphanumeric));  // surrogate
}

}  // namespace
}  // namespace tarmel
