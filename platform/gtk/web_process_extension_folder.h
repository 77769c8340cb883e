// Where the shell's web process extension lies, relative to the running program.
#pragma once

#include <optional>
#include <string>

namespace tarmel::platform::gtk {

// The folder that holds the extension: "<program folder>/../lib/<identifier>" (an install, and
// the test programs of a build tree), else "<program folder>/lib/<identifier>" (the program at
// the top of a build tree). Nothing when neither holds it.
std::optional<std::string> web_process_extension_folder(const std::string& identifier);

}  // namespace tarmel::platform::gtk
