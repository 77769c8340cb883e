/*
 * Checks a header value byte by byte; empty text passes.
 */
#include "bridge/headers.h"

namespace tarmel::bridge {

bool is_header_text(std::string_view value) {
  for (unsigned char c : value)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

}  // namespace tarmel::bridge
