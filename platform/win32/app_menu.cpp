/*
 * Turns a platform-neutral menu description into a Win32 menu bar and a matching accelerator
 * table. The constructor walks the submenus once, numbering the command items and collecting their
 * shortcuts; create_menu_bar walks the same entries in the same order, so a click and a shortcut
 * arrive with the same command id. item_id then maps that id back to the item's own id. Both walks
 * pass shortcuts through usable_accelerator, so a menu text doesn't show one that the table has to
 * leave out.
 */
#include "platform/win32/app_menu.h"

#include <array>
#include <cctype>
#include <variant>

#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

struct NamedKey {
  std::string_view name;
  WORD virtual_key;
};

// Keys other than letters, digits and F1..F24, by the accelerator parser's names.
constexpr std::array<NamedKey, 14> NAMED_KEYS{{{"Delete", VK_DELETE},
                                               {"Insert", VK_INSERT},
                                               {"Home", VK_HOME},
                                               {"End", VK_END},
                                               {"PageUp", VK_PRIOR},
                                               {"PageDown", VK_NEXT},
                                               {"Up", VK_UP},
                                               {"Down", VK_DOWN},
                                               {"Left", VK_LEFT},
                                               {"Right", VK_RIGHT},
                                               {"Escape", VK_ESCAPE},
                                               {"Tab", VK_TAB},
                                               {"Space", VK_SPACE},
                                               {"Enter", VK_RETURN}}};

// Letters and digits need no table, because their virtual-key codes equal their upper-case ASCII
// codes: "s" gives 'S'. Names are matched case-sensitively, and an unknown one gives nothing.
std::optional<WORD> virtual_key_of(std::string_view key) {
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(key[0])));
  // The length test leaves a lone "F" to the letter case above. "F5" gives VK_F1 + 4, while "F25"
  // and "Fx" give nothing.
  if (key.size() >= 2 && key[0] == 'F') {
    int number = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 24) return static_cast<WORD>(VK_F1 + number - 1);
    return std::nullopt;
  }
  for (const NamedKey& named : NAMED_KEYS)
    if (named.name == key) return named.virtual_key;
  return std::nullopt;
}

// Modifiers come out in a fixed order, so control, shift and "s" read "Ctrl+Shift+S".
std::string accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.control) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Win+";
  if (accelerator.key.size() == 1)
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(accelerator.key[0])));
  else
    text += accelerator.key;
  return text;
}

// Nothing for a missing or unparsable text, for the Windows key, or for a key without a
// virtual-key code; the item itself still appears, just without a shortcut.
std::optional<Accelerator> usable_accelerator(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto accelerator = parse_accelerator(*text);
  if (!accelerator || accelerator->super || !virtual_key_of(accelerator->key)) return std::nullopt;
  return accelerator;
}

}  // namespace

std::wstring menu_item_text(std::string_view label, const std::optional<Accelerator>& accelerator) {
  std::string text;
  for (char c : label) {
    text += c;
    // Win32 takes a single ampersand as the mark of a mnemonic letter, so "A & B" must become "A
    // && B" to show as written.
    if (c == '&') text += '&';
  }
  // The tab makes Windows set the shortcut in its own column.
  if (accelerator) text += "\t" + accelerator_text(*accelerator);
  return to_wide(text);
}

std::optional<ACCEL> accel_entry(const Accelerator& accelerator, WORD command_id) {
  auto key = virtual_key_of(accelerator.key);
  // An ACCEL has no flag for the Windows key; dropping it silently would bind the plain key
  // instead.
  if (!key || accelerator.super) return std::nullopt;
  // With FVIRTKEY the key field is read as a virtual-key code, not a character; the modifier flags
  // depend on it.
  BYTE flags = FVIRTKEY;
  if (accelerator.control) flags |= FCONTROL;
  if (accelerator.shift) flags |= FSHIFT;
  if (accelerator.alt) flags |= FALT;
  return ACCEL{flags, *key, command_id};
}

// Reads menu_, since the parameter has been moved from.
AppMenu::AppMenu(MenuBar menu) : menu_(std::move(menu)) {
  std::vector<ACCEL> table;
  for (const Submenu& submenu : menu_.submenus) {
    for (const MenuEntry& entry : submenu.entries) {
      const auto* item = std::get_if<CommandItem>(&entry);
      if (!item) continue;
      // The id is taken before the push, so it equals the first id plus the item's index in
      // item_ids_.
      const auto command_id = static_cast<WORD>(FIRST_ITEM_COMMAND_ID + item_ids_.size());
      item_ids_.push_back(item->id);
      if (auto accelerator = usable_accelerator(item->accelerator)) {
        if (auto accel = accel_entry(*accelerator, command_id)) table.push_back(*accel);
      }
    }
  }
  if (!table.empty())
    accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

AppMenu::~AppMenu() {
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

// Builds a new bar on each call, which the caller then owns. On failure nothing is left behind.
Result<HMENU> AppMenu::create_menu_bar() const {
  HMENU bar = CreateMenu();
  if (!bar) return Error{"cannot create the menu bar"};
  // Must advance exactly as the constructor numbers: for item, separator, item, the ids are the
  // first id and the first id plus one. Quit entries and separators use none up.
  UINT command_id = FIRST_ITEM_COMMAND_ID;
  for (const Submenu& submenu : menu_.submenus) {
    HMENU popup = CreatePopupMenu();
    if (!popup) {
      DestroyMenu(bar);
      return Error{"cannot create the submenu " + submenu.title};
    }
    for (const MenuEntry& entry : submenu.entries) {
      BOOL added = FALSE;
      if (const auto* item = std::get_if<CommandItem>(&entry)) {
        const UINT flags = MF_STRING | (item->enabled ? MF_ENABLED : MF_GRAYED);
        added =
            AppendMenuW(popup, flags, command_id++,
                        menu_item_text(item->label, usable_accelerator(item->accelerator)).c_str());
      } else if (const auto* quit = std::get_if<QuitItem>(&entry)) {
        added = AppendMenuW(popup, MF_STRING, QUIT_COMMAND_ID,
                            menu_item_text(quit->label, std::nullopt).c_str());
      } else {
        added = AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      }
      if (!added) {
        DestroyMenu(popup);
        DestroyMenu(bar);
        return Error{"cannot add an entry to the submenu " + submenu.title};
      }
    }
    const UINT flags = MF_POPUP | (submenu.enabled ? MF_ENABLED : MF_GRAYED);
    if (!AppendMenuW(bar, flags, reinterpret_cast<UINT_PTR>(popup),
                     menu_item_text(submenu.title, std::nullopt).c_str())) {
      // The bar owns a submenu only once it has been appended, so this one is destroyed
      // separately; destroying the bar takes the earlier ones with it.
      DestroyMenu(popup);
      DestroyMenu(bar);
      return Error{"cannot add the submenu " + submenu.title};
    }
  }
  return bar;
}

std::optional<std::string_view> AppMenu::item_id(UINT command_id) const {
  // Checked before the subtraction, which would wrap around for a smaller unsigned id.
  if (command_id < FIRST_ITEM_COMMAND_ID) return std::nullopt;
  const std::size_t index = command_id - FIRST_ITEM_COMMAND_ID;
  if (index >= item_ids_.size()) return std::nullopt;
  return item_ids_[index];
}

}  // namespace tarmel::platform::win32
