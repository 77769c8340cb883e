/*
 * Parses a menu accelerator text into modifier flags and a key name for the toolkit. The text is
 * cut at each plus sign; every part but the last must be a modifier, and the last must be a key.
 * One unknown part rejects the whole text, so no half-read accelerator gets out.
 */
#include "platform/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace tarmel::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned because `std::tolower` is undefined for negative char values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Gives at least one part, so `back()` on the result is valid even for an empty text. The parts
// are views into `text` and must not outlive it. Adjacent or trailing signs give empty parts:
// "Ctrl++" becomes "Ctrl", "" and "".
std::vector<std::string_view> split_on_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
}

// Sets the modifier named by `word` (lower case); false when it names none.
bool apply_modifier(const std::string& word, Accelerator& accelerator) {
  // Several names share one flag, so "Ctrl+Cmd+P" just sets `control` twice.
  static const std::array<std::pair<std::string_view, bool Accelerator::*>, 10> MODIFIERS{{
      {"cmdorctrl", &Accelerator::control},
      {"commandorcontrol", &Accelerator::control},
      {"ctrl", &Accelerator::control},
      {"control", &Accelerator::control},
      {"cmd", &Accelerator::control},
      {"command", &Accelerator::control},
      {"super", &Accelerator::super},
      {"alt", &Accelerator::alt},
      {"option", &Accelerator::alt},
      {"shift", &Accelerator::shift},
  }};
  for (const auto& [name, flag] : MODIFIERS) {
    if (word == name) {
      accelerator.*flag = true;
      return true;
    }
  }
  return false;
}

std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return lower(key);
  std::string word = lower(key);
  // A lone "f" was already taken as a letter above. The limit of three characters leaves
  // `std::stoi` at most two digits: "f05" gives "F5", while "f25" is rejected.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f' &&
      std::all_of(word.begin() + 1, word.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int number = std::stoi(word.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  // Maps lower-case words to the toolkit's spelling, where case matters. The plus key has to be
  // spelled out as "plus", since the sign itself is the separator.
  static const std::array<std::pair<std::string_view, std::string_view>, 18> NAMED{{
      {"delete", "Delete"},
      {"backspace", "BackSpace"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"space", "space"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"insert", "Insert"},
      {"plus", "plus"},
      {"left", "Left"},
      {"right", "Right"},
      // The keyboard's browser keys for back and forward.
      {"back", "Back"},
      {"forward", "Forward"},
  }};
  for (const auto& [name, gtk_name] : NAMED) {
    if (word == name) return std::string(gtk_name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts = split_on_plus(text);
  Accelerator accelerator;
  // Stops before the last part, which is always read as the key: "P" alone is accepted without
  // modifiers, but "Ctrl+Shift" fails because "shift" is no key.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!apply_modifier(lower(parts[i]), accelerator)) return std::nullopt;
  }
  std::optional<std::string> key = key_name(parts.back());
  if (!key) return std::nullopt;
  accelerator.key = std::move(*key);
  return accelerator;
}

}  // namespace tarmel::platform
