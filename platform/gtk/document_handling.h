// What a web view does with a document it receives: it shows whatever it can show, PDFs in
// the engine's built-in viewer, and downloads everything else and whatever the server sends
// as an attachment. Without this the engine drops a document it cannot show, unsaved.
#pragma once

#include <webkit2/webkit2.h>

namespace tarmel::platform::gtk {

// Switches on the engine's built-in PDF viewer, where the engine has one.
void enable_pdf_viewer(WebKitSettings* settings);

// Decides every response of `web_view`: attachments and what it cannot show are downloads.
void download_what_is_not_shown(WebKitWebView* web_view);

}  // namespace tarmel::platform::gtk
