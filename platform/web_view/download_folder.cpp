#include "platform/web_view/download_folder.h"

namespace tarmel::platform {
namespace {

// `path` in its plain form, without "." and ".." steps and without a trailing separator.
std::filesystem::path plain(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::filesystem::path download_folder_in(const std::optional<std::filesystem::path>& configured,
                                         const std::filesystem::path& home) {
  if (configured && !configured->empty() && plain(*configured) != plain(home)) return *configured;
  return home / DEFAULT_DOWNLOAD_FOLDER_NAME;
}

}  // namespace tarmel::platform
