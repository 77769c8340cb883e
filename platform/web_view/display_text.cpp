#include "platform/web_view/display_text.h"

#include "support/percent_encoding.h"

namespace tarmel::platform {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0xC0; }

}  // namespace

std::string text_for_display(std::string_view text) {
  if (text.size() <= DISPLAY_TEXT_LIMIT) return utf8_decode_lossy(text);
  // When the limit falls inside a character (at most three continuation bytes after its lead
  // byte), the cut goes before that character. Bytes that are not UTF-8 are cut where they
  // stand and replaced below.
  std::size_t end = DISPLAY_TEXT_LIMIT;
  std::size_t start = end;
  for (int back = 0; back < 3 && start > 0 && is_continuation_byte(text[start]); ++back) --start;
  if (start != end && is_lead_byte(text[start])) end = start;
  std::string shown = utf8_decode_lossy(text.substr(0, end));
  shown += CUT_MARK;
  return shown;
}

}  // namespace tarmel::platform
