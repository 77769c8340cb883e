/*
 * Locates the folder by reading the running program's own path from /proc and probing two places
 * relative to it, where the first that holds the extension as a regular file wins and nothing is
 * remembered between calls.
 */
#include "platform/gtk/web_process_extension_folder.h"

#include <glib.h>

#include "platform/gtk/posted_message_channel.h"

namespace tarmel::platform::gtk {
namespace {

// An unreadable link gives an empty string, which ends the search before any path is built.
std::string program_folder() {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return {};
  gchar* folder = g_path_get_dirname(program);
  std::string out = folder;
  g_free(folder);
  g_free(program);
  return out;
}

bool holds_extension(const std::string& folder) {
  gchar* file = g_build_filename(folder.c_str(), WEB_PROCESS_EXTENSION_FILE, nullptr);
  const bool found = g_file_test(file, G_FILE_TEST_IS_REGULAR);
  g_free(file);
  return found;
}

// Resolves the dots by text alone: from /opt/a/bin, step ".." gives /opt/a/lib/<identifier>, step
// "." gives /opt/a/bin/lib/<identifier>.
std::string joined(const std::string& base, const char* step, const std::string& identifier) {
  gchar* path = g_build_filename(base.c_str(), step, "lib", identifier.c_str(), nullptr);
  gchar* canonical = g_canonicalize_filename(path, nullptr);
  std::string out = canonical;
  g_free(canonical);
  g_free(path);
  return out;
}

}  // namespace

std::optional<std::string> web_process_extension_folder(const std::string& identifier) {
  const std::string program = program_folder();
  if (program.empty()) return std::nullopt;
  for (const char* step : {"..", "."}) {
    std::string folder = joined(program, step, identifier);
    if (holds_extension(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace tarmel::platform::gtk
