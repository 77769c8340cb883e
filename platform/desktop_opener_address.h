// What the desktop's opener gets for an address that a page asks to open. Toolkit-free, so
// every back end hands on the same.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform {

// `href`, a URL as the URL parser serialises it, as it goes to the desktop's opener. A mail
// address (`mailto:`) loses every field named "attach" or "attachment" in any letter case,
// percent-encoded or not: some mail programs attach the file such a field names, so a page
// could send the person's files with a mail that looks like its own. Every other field, and
// every other address, is handed on as it is.
std::string address_for_desktop_opener(std::string_view href);

}  // namespace tarmel::platform
