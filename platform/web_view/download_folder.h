// The folder downloads are saved into. Toolkit-free, so every back end saves into the same
// place.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarmel::platform {

// The folder in the home folder that takes the downloads when the desktop names none.
inline constexpr std::string_view DEFAULT_DOWNLOAD_FOLDER_NAME = "Downloads";

// The desktop's configured download folder, when there is one and it is not the home folder
// itself (a desktop that has no such folder configures the home folder in its place); else the
// folder DEFAULT_DOWNLOAD_FOLDER_NAME in `home`. Downloads never land loose in the home folder,
// among the person's settings and start-up files.
std::filesystem::path download_folder_in(const std::optional<std::filesystem::path>& configured,
                                         const std::filesystem::path& home);

}  // namespace tarmel::platform
