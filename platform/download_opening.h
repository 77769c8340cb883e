// Which saved downloads the shell offers to open with the desktop's default handler. Opening a
// program, a script or a launcher would run it: for those the shell shows the folder only.
// Toolkit-free, so every back end offers the same.
#pragma once

#include <string_view>

namespace tarmel::platform {

// Whether a saved download named `file_name` may be handed to the desktop's opener: not when
// its extension (the part after its last dot, in any letter case) names a program, a script,
// a launcher, an installer or a shortcut, nor when the file carries an executable permission
// (`executable`, where the file system has one).
bool may_open_download(std::string_view file_name, bool executable);

}  // namespace tarmel::platform
