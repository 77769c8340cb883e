// What a main or private window says while it shows a document of another origin than the
// ERP's, and while a page fills the screen. The windows have no address bar: without these a
// foreign page that a frame sent the window to (top.location) would pass for the ERP, under the
// ERP window's title and menu, and a page in fullscreen would hide that there is a window at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarmel::platform {

// The strip above the page, and the window title, while the window shows a foreign document.
struct ForeignPageNotice {
  std::string host;     // the document's host (and port); empty for an origin without one
  std::string message;  // the strip's German sentence, naming the host
};

// The button of the strip: the window loads its start page again.
inline constexpr std::string_view BACK_TO_ERP_LABEL = "Zur\u00fcck zum ERP";

// The notice for a window that has committed a document of `document_origin` (serialised, "null"
// for an opaque one): none for the ERP's origin and for the shell's own pages (`own_page`), one
// naming the origin's host for every other.
std::optional<ForeignPageNotice> foreign_page_notice(std::string_view document_origin,
                                                     std::string_view erp_origin, bool own_page);

// The window's title while it shows `notice`'s document: its own title, then the host.
std::string foreign_page_title(std::string_view window_title, const ForeignPageNotice& notice);

// The notice shown while a document of `document_origin` fills the screen: whose page it is and
// how to leave (Esc).
std::string fullscreen_notice_text(std::string_view document_origin);

}  // namespace tarmel::platform
