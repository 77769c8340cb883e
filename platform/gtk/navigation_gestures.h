// Which of a web view's recent navigations a person's gesture started. The engine says so when
// it asks whether a navigation may go ahead, but a download it starts from that navigation
// carries no such mark: the downloads look it up here by address.
#pragma once

#include <webkit2/webkit2.h>

namespace tarmel::platform::gtk {

// Notes, for every navigation of any frame of `web_view` (redirects and new windows included),
// whether a person's gesture started it. Connect before any handler that may decide it.
void remember_navigation_gestures(WebKitWebView* web_view);

// Whether a person's gesture started the latest of the recently noted navigations of
// `web_view` to `uri`; false when none is noted.
bool started_by_gesture(WebKitWebView* web_view, const char* uri);

}  // namespace tarmel::platform::gtk
