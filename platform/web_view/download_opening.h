// Which saved downloads the shell offers to open with the desktop's default handler. Opening a
// program, a script or a launcher would run it: for those the shell shows the folder only.
// Toolkit-free, so every back end offers the same.
#pragma once

#include <functional>
#include <string_view>

namespace tarmel::platform {

// Whether content type `type` is `kind` or a kind of it. On Linux the desktop's type database
// says so (GIO: "text/x-python3" is a kind of "application/x-executable"); where a platform has
// no such database, only the same type is.
using ContentTypeIsA = std::function<bool(std::string_view type, std::string_view kind)>;

bool is_same_content_type(std::string_view type, std::string_view kind);

// Whether a file of content type `type` (as the desktop takes it, from its content) is a
// program, a script, a launcher, an installer, a package or a shortcut: one of the kinds
// the shell knows, or by `is_a` a kind of one.
bool is_runnable_content_type(std::string_view type,
                              const ContentTypeIsA& is_a = is_same_content_type);

// The content type that a file's first bytes mark it as when they mark a program or a script,
// whatever its name: "MZ" (a Windows program), 0x7F and "ELF" (a Linux program), "#!" (a script
// for the interpreter it names). Empty otherwise. For a back end whose desktop decides by the
// name alone.
std::string_view runnable_content_type_of_leading_bytes(std::string_view bytes);

// Whether a saved download named `file_name` may be handed to the desktop's opener: not when
// its extension (the part after its last dot, in any letter case) names a program, a script,
// a launcher, an installer or a shortcut, nor when the file carries an executable permission
// (`executable`, where the file system has one), nor when what it holds is one
// (`runnable_content`, from is_runnable_content_type).
bool may_open_download(std::string_view file_name, bool executable, bool runnable_content);

}  // namespace tarmel::platform
