#include "platform/gtk/window_creation_check.h"

#include <gtest/gtest.h>

namespace tarmel::platform::gtk {
namespace {

constexpr char LABEL_ERROR[] =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";

struct LabelCase {
  const char* label;
  bool valid;
};

TEST(WindowLabel, AcceptsUnicodeLettersDigitsAndFourMarks) {
  const LabelCase cases[] = {
      {"main", true},        {"", true},           {"impersonation-2", true},
      {"a/b:c_d", true},     {"Übersicht", true},  {"窗口", true},
      {"٣", true},  // Arabic-Indic digit three
      {"Ⅻ", true},  // Roman numeral twelve, a letter number
      {"with blank", false}, {"dot.label", false}, {"tab\t", false},
      {"emoji😀", false},     {"a&b", false},       {"\xff\xfe", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_window_label(c.label), c.valid) << c.label;
}

TEST(WindowCreationCheck, AnswersTheFirstFailingTestInOrder) {
  struct Case {
    const char* label;
    const char* url;
    LabelUse use;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"main", "https://erp.example/", {}, nullptr},
      {"bad label", "data:text/html,x", {true, true}, LABEL_ERROR},
      {"main", "data:text/html,x", {true, true}, "a webview with label `main` already exists"},
      {"main",
       "data:text/html,x",
       {false, true},
       "invalid window url: data URLs are not supported without the `webview-data-url` feature."},
      {"main", "https://erp.example/", {false, true}, "a window with label `main` already exists"},
      {"x", "https://erp.example/data:", {}, nullptr},
  };
  for (const auto& c : cases) {
    Result<void> result = check_window_creation(c.label, c.url, c.use);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.ok()) << c.label << " " << c.url;
    } else {
      ASSERT_FALSE(result.ok()) << c.label << " " << c.url;
      EXPECT_EQ(result.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace tarmel::platform::gtk
