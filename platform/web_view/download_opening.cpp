#include "platform/web_view/download_opening.h"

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

// The desktops' content types of the same kinds of files (shared-mime-info's names, and the
// names Windows programs use for them).
constexpr std::string_view RUNNABLE_CONTENT_TYPES[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msdos-program",
    "application/x-dosexec",
    "application/vnd.microsoft.portable-executable",
    "application/x-ms-ne-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-mswinurl",
    "application/x-bat",
    "application/x-desktop",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.snap",
    "application/x-perl",
    "application/x-ruby",
    "text/x-python",
    "text/x-python3",
    "application/javascript",
    "text/javascript",
    "text/vbscript",
    "text/x-ms-regedit",
    "application/hta",
};

// First bytes that mark a program or a script, and the content type they stand for.
struct LeadingBytes {
  std::string_view bytes;
  std::string_view content_type;
};
constexpr LeadingBytes RUNNABLE_LEADING_BYTES[] = {
    {"MZ", "application/x-msdownload"},
    {"\177ELF", "application/x-executable"},
    {"#!", "application/x-shellscript"},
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

bool is_same_content_type(std::string_view type, std::string_view kind) {
  return equal_ignoring_case(type, kind);
}

bool is_runnable_content_type(std::string_view type, const ContentTypeIsA& is_a) {
  // The essence alone: "text/x-python; charset=utf-8" is a Python script.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (type.empty()) return false;
  for (std::string_view runnable : RUNNABLE_CONTENT_TYPES)
    if (is_same_content_type(type, runnable) || is_a(type, runnable)) return true;
  return false;
}

std::string_view runnable_content_type_of_leading_bytes(std::string_view bytes) {
  for (const LeadingBytes& row : RUNNABLE_LEADING_BYTES)
    if (bytes.starts_with(row.bytes)) return row.content_type;
  return {};
}

bool may_open_download(std::string_view file_name, bool executable, bool runnable_content) {
  if (executable || runnable_content) return false;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = file_name.substr(dot + 1);
  for (std::string_view runnable : RUNNABLE_EXTENSIONS)
    if (equal_ignoring_case(extension, runnable)) return false;
  return true;
}

}  // namespace tarmel::platform
