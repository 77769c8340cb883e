// Notifications that pages show (the Notifications API, once their origin may), put on the
// desktop through the freedesktop notification service on the session bus: titled by the page,
// with the program's launcher and icon named, and a click on one brings the window that showed
// it forward and tells the page (its `click` event). WebKitGTK's own default sends them to the
// same service but names neither the program's launcher nor its icon.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tarmel::platform::gtk {

// The notifications of `web_view`'s pages go to the desktop; `identifier` names the program's
// launcher and icon.
void show_notifications_on_desktop(WebKitWebView* web_view, const std::string& identifier);

}  // namespace tarmel::platform::gtk
