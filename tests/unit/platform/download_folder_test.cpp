/*
 * Checks how a configured path and the home folder give the folder that downloads go to. A
 * configured path is kept as it stands, while no path, an empty one or a spelling of the home
 * folder itself gives Downloads inside the home folder.
 */
#include "platform/web_view/download_folder.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarmel::platform {
namespace {

TEST(DownloadFolder, NeverTheHomeFolderItself) {
  struct Case {
    std::optional<std::filesystem::path> configured;
    const char* folder;
  };
  const Case cases[] = {
      {"/home/anna/Downloads", "/home/anna/Downloads"},
      {"/home/anna/Heruntergeladen", "/home/anna/Heruntergeladen"},
      {"/srv/ablage", "/srv/ablage"},
      {std::nullopt, "/home/anna/Downloads"},
      {"", "/home/anna/Downloads"},
      // A desktop without a download folder names the home folder in its place.
      {"/home/anna", "/home/anna/Downloads"},
      {"/home/anna/", "/home/anna/Downloads"},
      {"/home/anna/.", "/home/anna/Downloads"},
      {"/home/anna/x/..", "/home/anna/Downloads"},
  };
  // Paths compare element by element, so "/home/anna/" and "/home/anna/x/.." equal the home folder
  // only once they are normalised.
  for (const auto& c : cases)
    EXPECT_EQ(download_folder_in(c.configured, "/home/anna"), std::filesystem::path(c.folder))
        << (c.configured ? c.configured->string() : "(none)");
}

}  // namespace
}  // namespace tarmel::platform
