/*
 * Reduces a suggested download name to a bare file name and numbers it until it is free.
 */
#include "platform/download_file_name.h"

namespace tarmel::platform {

std::string safe_download_name(std::string_view suggested) {
  // Both kinds of slash count, whichever comes last: "a/b\c.txt" gives "c.txt", and "a/" leaves an
  // empty name for the fallback.
  const std::size_t separator = suggested.find_last_of("/\\");
  std::string_view base =
      separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
  if (base.empty() || base == "." || base == "..") return std::string(FALLBACK_DOWNLOAD_NAME);
  return std::string(base);
}

std::string numbered_download_name(std::string_view name, unsigned number) {
  std::size_t dot = name.rfind('.');
  // Without an extension, or with only a leading dot, the number goes at the end: "report.pdf"
  // becomes "report (1).pdf", ".profile" becomes ".profile (1)".
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string numbered(name.substr(0, dot));
  numbered += " (" + std::to_string(number) + ")";
  numbered += name.substr(dot);
  return numbered;
}

std::string free_download_name(std::string_view name,
                               const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  // Each try numbers the original name, not the last candidate, so suffixes do not pile up. The
  // loop ends only when `taken` returns false.
  for (unsigned number = 1; taken(candidate); ++number)
    candidate = numbered_download_name(name, number);
  return candidate;
}

}  // namespace tarmel::platform
