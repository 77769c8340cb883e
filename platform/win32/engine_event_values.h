// The runtime's event values as the toolkit-free web view controller takes them: why a
// navigation failed and how an engine process went.
#pragma once

#include <optional>
#include <string>

#include "platform/web_view/page_recovery.h"
#include "platform/web_view/web_view_controller.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// A failed top-level navigation's WebErrorStatus and HttpStatusCode (0: no response was
// received, or the runtime does not tell) as a load failure, the runtime's name of the status as
// the engine's text. A status code means a server answered, whatever the WebErrorStatus.
LoadFailure load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);

// How the page's engine went, for the failure kinds that take the page with them: the main
// frame's render process (OUT_OF_MEMORY as its reason: ended for its memory use) and the
// browser process. None for every other kind: the runtime recreates those processes itself,
// a frame's process takes only its frames, and an unresponsive renderer may still come back.
std::optional<ProcessGone> process_gone_of(
    COREWEBVIEW2_PROCESS_FAILED_KIND kind,
    std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason);

// The zoom key that `virtual_key` is when pressed with Ctrl (and without Alt): plus and minus of
// the main keys and of the number pad, and 0 of both.
std::optional<ZoomKey> zoom_key_of(UINT virtual_key);

// `virtual_key` as the page key table (page_keys.h) names keys: a letter in lower case, "F1" to
// "F24", "Left", "Right", "Return", "Escape", and the keyboard's "Back" and "Forward"; none for
// the keys that table has no use for.
std::optional<std::string> key_name_of(UINT virtual_key);

}  // namespace tarmel::platform::win32
