/*
 * Checks how parse_accelerator() turns a shortcut's text into modifier flags and a key name, and
 * which texts it refuses.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

TEST(Accelerator, ReadsModifiersAndKey) {
  struct Case {
    const char* text;
    bool control, shift, alt, super;
    const char* key;
  };
  // Upper and lower case are read alike, but the resulting key has one fixed spelling: letters
  // become lower case, "alt+right" gives "Right", and "Enter" gives "Return". "CmdOrCtrl" sets the
  // control flag, not super.
  const Case cases[] = {
      {"CmdOrCtrl+P", true, false, false, false, "p"},
      {"commandorcontrol+shift+s", true, true, false, false, "s"},
      {"Alt+F4", false, false, true, false, "F4"},
      {"Super+Delete", false, false, false, true, "Delete"},
      {"Ctrl+1", true, false, false, false, "1"},
      {"Q", false, false, false, false, "q"},
      {"Alt+Left", false, false, true, false, "Left"},
      {"alt+right", false, false, true, false, "Right"},
      {"Back", false, false, false, false, "Back"},
      {"forward", false, false, false, false, "Forward"},
      {"Shift+Enter", false, true, false, false, "Return"},
  };
  for (const auto& c : cases) {
    auto accelerator = parse_accelerator(c.text);
    ASSERT_TRUE(accelerator) << c.text;
    EXPECT_EQ(accelerator->control, c.control) << c.text;
    EXPECT_EQ(accelerator->shift, c.shift) << c.text;
    EXPECT_EQ(accelerator->alt, c.alt) << c.text;
    EXPECT_EQ(accelerator->super, c.super) << c.text;
    EXPECT_EQ(accelerator->key, c.key) << c.text;
  }
}

TEST(Accelerator, RefusesWhatItCannotRead) {
  // In turn: nothing at all, a modifier without a key, an unknown modifier, two letters as one
  // key, a function key out of range, and a plus sign where the key should be.
  for (const char* text : {"", "CmdOrCtrl+", "Hyper+P", "Ctrl+PP", "F25", "Ctrl++"}) {
    EXPECT_FALSE(parse_accelerator(text)) << text;
  }
}

}  // namespace
}  // namespace tarmel::platform
