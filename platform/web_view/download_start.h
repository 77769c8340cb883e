// Whether a download may start at all. A browser saves a file that a page pushes without a
// person's click only for pages it trusts; the shell trusts the ERP's own origin. Toolkit-free,
// so every back end refuses the same downloads.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform {

// A download may start when a person's gesture (a click, a key) started the navigation that
// leads to it, or when its address is of `erp_origin` (a blob address by the origin of the page
// that made it). A download whose address is of another origin, or has none (data:), and that
// no person asked for is refused: a foreign frame or pop-up cannot drop files unasked.
bool download_may_start(std::string_view download_url, std::string_view erp_origin,
                        bool person_gesture);

// The one line the shell writes to standard error when it refuses a download of `download_url`.
std::string download_refusal_line(std::string_view download_url);

}  // namespace tarmel::platform
