#include "platform/web_view/download_file_name.h"

#include "support/utf8.h"

namespace tarmel::platform {
namespace {

// Characters that are not shown themselves but change how the rest of a name is shown or read:
// the C0 and C1 controls and DEL, the bidirectional embeddings, overrides, isolates and marks
// (a right-to-left override lets "rechnung<RLO>fdp.desktop" read as "rechnungpot ksed.pdf"),
// and the invisible format characters: zero-width space, non-joiner and joiner, word joiner,
// the invisible operators and the byte order mark ("Rechnung.exe<WJ>" looks like a program's
// name but ends in another extension).
bool is_hidden_control(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x061C) return true;                 // ALM
  if (c >= 0x200B && c <= 0x200F) return true;  // ZWSP, ZWNJ, ZWJ, LRM, RLM
  if (c >= 0x202A && c <= 0x202E) return true;  // LRE, RLE, PDF, LRO, RLO
  if (c >= 0x2060 && c <= 0x2064) return true;  // WJ, invisible function application to plus
  if (c >= 0x2066 && c <= 0x2069) return true;  // LRI, RLI, FSI, PDI
  if (c == 0xFEFF) return true;                 // ZWNBSP, the byte order mark
  return false;
}

bool is_edge_filler(char c) { return c == '.' || c == ' '; }

// `name` without hidden controls and without bytes that are not well-formed UTF-8.
std::string without_hidden_controls(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t valid_prefix = 0;
    const std::size_t length = utf8_sequence_length(name, i, valid_prefix);
    if (length == 0) {
      i += valid_prefix > 0 ? valid_prefix : 1;
      continue;
    }
    if (!is_hidden_control(utf8_code_point(name, i, length))) kept.append(name.substr(i, length));
    i += length;
  }
  return kept;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::size_t separator = suggested.find_last_of("/\\");
  const std::string_view base =
      separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
  std::string name = without_hidden_controls(base);
  std::size_t start = 0;
  std::size_t end = name.size();
  while (start < end && is_edge_filler(name[start])) ++start;
  while (end > start && is_edge_filler(name[end - 1])) --end;
  if (start == end) return std::string(FALLBACK_DOWNLOAD_NAME);
  return name.substr(start, end - start);
}

std::string numbered_download_name(std::string_view name, unsigned number) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string numbered(name.substr(0, dot));
  numbered += " (" + std::to_string(number) + ")";
  numbered += name.substr(dot);
  return numbered;
}

std::string free_download_name(std::string_view name,
                               const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  for (unsigned number = 1; taken(candidate); ++number)
    candidate = numbered_download_name(name, number);
  return candidate;
}

}  // namespace tarmel::platform
