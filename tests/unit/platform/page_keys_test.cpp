/*
 * Checks which action a key press has in the window that shows the page. Each key is written as
 * text, parsed into an accelerator and looked up together with its place: whether the find bar is
 * open and whether its field has the focus. The result is an action, or nothing when the key is
 * left to the page.
 */
#include "platform/web_view/page_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarmel::platform {
namespace {

using Action = PageKeyAction;

TEST(PageKeys, EachKeyDoesWhatABrowsersDoesWhereItIsPressed) {
  const PageKeyPlace page{false, false};     // the find bar closed
  const PageKeyPlace bar_open{true, false};  // open, the page has the focus
  const PageKeyPlace in_field{true, true};   // open, its field has the focus
  // The same key can change its meaning with the place. F3 and Shift+F3 both open a closed bar, as
  // there is no search to step through yet, and step forward or back once it is open, even with
  // the focus in the page. Enter steps only from the field. Modifiers must match exactly: Alt+Left
  // goes back, but Alt+Shift+Left does nothing.
  const struct {
    const char* key;
    PageKeyPlace place;
    std::optional<Action> action;
  } cases[] = {
      {"Ctrl+F", page, Action::OpenFind},
      {"Ctrl+F", in_field, Action::OpenFind},
      {"F3", page, Action::OpenFind},
      {"F3", bar_open, Action::FindNext},
      {"F3", in_field, Action::FindNext},
      {"Shift+F3", page, Action::OpenFind},
      {"Shift+F3", bar_open, Action::FindPrevious},
      {"Enter", in_field, Action::FindNext},
      {"Shift+Enter", in_field, Action::FindPrevious},
      {"Escape", in_field, Action::CloseFind},
      // Enter and Escape in the page stay the page's, bar open or not.
      {"Enter", page, std::nullopt},
      {"Enter", bar_open, std::nullopt},
      {"Escape", page, std::nullopt},
      {"Escape", bar_open, std::nullopt},
      {"F5", page, Action::Reload},
      {"F5", in_field, Action::Reload},
      {"Ctrl+R", page, Action::Reload},
      {"Ctrl+F5", page, Action::ReloadBypassingCache},
      {"Shift+F5", page, Action::ReloadBypassingCache},
      {"Ctrl+Shift+R", page, Action::ReloadBypassingCache},
      {"Alt+Left", page, Action::Back},
      {"Alt+Right", page, Action::Forward},
      {"Alt+Left", in_field, Action::Back},
      {"Back", page, Action::Back},
      {"Forward", page, Action::Forward},
      // Other modifiers make other keys.
      {"F", page, std::nullopt},
      {"Ctrl+Alt+F", page, std::nullopt},
      {"Ctrl+Shift+F", page, std::nullopt},
      {"Super+F5", page, std::nullopt},
      {"R", page, std::nullopt},
      {"Alt+R", page, std::nullopt},
      {"Left", page, std::nullopt},
      {"Ctrl+Left", page, std::nullopt},
      {"Alt+Shift+Left", page, std::nullopt},
      {"Ctrl+Enter", in_field, std::nullopt},
      {"Ctrl+P", page, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto key = parse_accelerator(c.key);
    // The key is dereferenced below, so a text that does not parse has to end the test here.
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(page_key_action(*key, c.place), c.action)
        << c.key << " with the bar " << (c.place.find_bar_open ? "open" : "closed")
        << (c.place.in_find_field ? ", in its field" : "");
  }
}

}  // namespace
}  // namespace tarmel::platform
