#include "platform/web_view/page_keys.h"

#include <string_view>
#include <vector>

namespace tarmel::platform {
namespace {

// When a row of the table applies.
enum class When {
  Always,
  FindBarClosed,
  FindBarOpen,
  InFindField,  // the find bar's field has the focus
};

struct PageKeyRow {
  std::string_view key;  // as parse_accelerator reads it
  When when;
  PageKeyAction action;
};

// F3 opens the bar while it is closed and steps through the matches while it is open; Enter
// steps only in the bar's field (elsewhere it is the page's), and Escape closes the bar only
// from its field (in the page it is the page's own, a dialog's close say).
constexpr PageKeyRow PAGE_KEYS[] = {
    {"Ctrl+F", When::Always, PageKeyAction::OpenFind},
    {"F3", When::FindBarClosed, PageKeyAction::OpenFind},
    {"F3", When::FindBarOpen, PageKeyAction::FindNext},
    {"Shift+F3", When::FindBarClosed, PageKeyAction::OpenFind},
    {"Shift+F3", When::FindBarOpen, PageKeyAction::FindPrevious},
    {"Enter", When::InFindField, PageKeyAction::FindNext},
    {"Shift+Enter", When::InFindField, PageKeyAction::FindPrevious},
    {"Escape", When::InFindField, PageKeyAction::CloseFind},
    {"F5", When::Always, PageKeyAction::Reload},
    {"Ctrl+R", When::Always, PageKeyAction::Reload},
    {"Ctrl+F5", When::Always, PageKeyAction::ReloadBypassingCache},
    {"Shift+F5", When::Always, PageKeyAction::ReloadBypassingCache},
    {"Ctrl+Shift+R", When::Always, PageKeyAction::ReloadBypassingCache},
    {"Alt+Left", When::Always, PageKeyAction::Back},
    {"Alt+Right", When::Always, PageKeyAction::Forward},
    // The keyboard's own browser keys.
    {"Back", When::Always, PageKeyAction::Back},
    {"Forward", When::Always, PageKeyAction::Forward},
};

bool applies(When when, PageKeyPlace place) {
  switch (when) {
    case When::Always:
      return true;
    case When::FindBarClosed:
      return !place.find_bar_open;
    case When::FindBarOpen:
      return place.find_bar_open;
    case When::InFindField:
      return place.find_bar_open && place.in_find_field;
  }
  return false;
}

bool same_key(const Accelerator& a, const Accelerator& b) {
  return a.control == b.control && a.shift == b.shift && a.alt == b.alt && a.super == b.super &&
         a.key == b.key;
}

struct ReadRow {
  Accelerator key;
  When when;
  PageKeyAction action;
};

const std::vector<ReadRow>& read_table() {
  static const std::vector<ReadRow> rows = [] {
    std::vector<ReadRow> read;
    for (const PageKeyRow& row : PAGE_KEYS)
      if (auto key = parse_accelerator(row.key)) read.push_back({*key, row.when, row.action});
    return read;
  }();
  return rows;
}

}  // namespace

std::optional<PageKeyAction> page_key_action(const Accelerator& key, PageKeyPlace place) {
  for (const ReadRow& row : read_table())
    if (same_key(row.key, key) && applies(row.when, place)) return row.action;
  return std::nullopt;
}

}  // namespace tarmel::platform
