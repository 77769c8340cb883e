#include "platform/download_opening.h"

#include <cctype>

namespace tarmel::platform {
namespace {

// Extensions of files that run something when opened: native programs and libraries,
// installers and packages, shell, Windows and interpreter scripts, desktop launchers and
// shortcuts, and Java archives.
constexpr std::string_view RUNNABLE_EXTENSIONS[] = {
    "appimage", "apk", "app",  "bash",    "bat", "bin", "cmd",     "com",        "command",
    "cpl",      "csh", "deb",  "desktop", "dll", "exe", "flatpak", "flatpakref", "hta",
    "inf",      "jar", "jnlp", "js",      "jse", "ksh", "lnk",     "msc",        "msi",
    "msp",      "pif", "pl",   "ps1",     "py",  "rb",  "reg",     "rpm",        "run",
    "scf",      "scr", "sh",   "snap",    "url", "vbs", "wsf",     "zsh",
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

bool may_open_download(std::string_view file_name, bool executable) {
  if (executable) return false;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = file_name.substr(dot + 1);
  for (std::string_view runnable : RUNNABLE_EXTENSIONS)
    if (equal_ignoring_case(extension, runnable)) return false;
  return true;
}

}  // namespace tarmel::platform
