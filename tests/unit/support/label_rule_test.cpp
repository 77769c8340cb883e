#include "support/label_rule.h"

#include <gtest/gtest.h>

namespace tarmel {
namespace {

struct LabelCase {
  const char* label;
  bool valid;
};

// Window labels and event names both follow this rule.
TEST(LabelRule, AcceptsUnicodeLettersDigitsAndFourMarks) {
  const LabelCase cases[] = {
      {"main", true},
      {"", true},
      {"impersonation-2", true},
      {"a/b:c_d", true},
      {"Übersicht", true},
      {"窗口", true},
      {"٣", true},  // Arabic-Indic digit three
      {"Ⅻ", true},  // Roman numeral twelve, a letter number
      {"²", true},  // superscript two, another number
      {"\u0915\u093E",
       true},  // Devanagari KA with vowel sign AA, a spacing mark that is Alphabetic
      {"\u03B1\u0345", true},  // alpha with ypogegrammeni, a non-spacing mark that is Alphabetic
      {"\u24B6", true},        // circled Latin capital A, a symbol that is Alphabetic
      {"with blank", false},
      {"dot.label", false},
      {"tab\t", false},
      {"emoji😀", false},
      {"a&b", false},
      {"a\u0301", false},   // combining acute accent: a mark that is not Alphabetic
      {"\xff\xfe", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_label(c.label), c.valid) << c.label;
}

}  // namespace
}  // namespace tarmel
