/*
 * Runs a table of label, address and in-use flag through check_window_creation and compares the
 * whole text of the refusal, or its absence. Rows that break several rules at once fix which one
 * answers: the label's characters first, then a label already in use, then a data: address.
 */
#include "platform/window_creation_check.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

constexpr char LABEL_ERROR[] =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";

TEST(WindowCreationCheck, AnswersTheFirstFailingTestInOrder) {
  struct Case {
    const char* label;
    const char* url;
    bool label_in_use;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"main", "https://erp.example/", false, nullptr},
      {"\u0915\u093E", "https://erp.example/", false, nullptr},  // the label rule's letters
      {"bad label", "data:text/html,x", true, LABEL_ERROR},
      {"main", "data:text/html,x", true, "a webview with label `main` already exists"},
      {"main", "https://erp.example/", true, "a webview with label `main` already exists"},
      {"main", "data:text/html,x", false,
       "invalid window url: data URLs are not supported without the `webview-data-url` feature."},
      {"x", "https://erp.example/data:", false, nullptr},
  };
  for (const auto& c : cases) {
    Result<void> result = check_window_creation(c.label, c.url, c.label_in_use);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.ok()) << c.label << " " << c.url;
    } else {
      // error() is read only once the result is known to be a failure, so a row accepted by
      // mistake ends the test here.
      ASSERT_FALSE(result.ok()) << c.label << " " << c.url;
      EXPECT_EQ(result.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace tarmel::platform
