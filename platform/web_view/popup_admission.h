// Whether a page's request for a new window (window.open, a link or form with a new target) may
// open a pop-up window of the shell. Toolkit-free, so every back end admits the same windows: a
// back end names the request in plain values and carries out the answer.
//
// Pages of the ERP origin make receipts, labels and reports the way web apps do: they open a
// blank window and write into it, point a window at a blob: address of their own, and open
// windows from a timer or once a request has answered. Every other page keeps a browser's
// pop-up rule: a window only for a web page, only when a person's click or key asked for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarmel::platform {

struct PopupAdmissionRequest {
  // The address the new window is to show, as the engine names it: empty or "about:blank"
  // for a blank window that the page writes into.
  std::string_view requested_url;
  // The origin of the document that asked for the window, serialised ("https://erp.tarmel.de";
  // "null" for an opaque origin or one the back end cannot tell).
  std::string_view opener_origin;
  // A person's click or key started the request.
  bool person_gesture = false;
};

struct PopupAdmission {
  bool open = false;
  // For an opened window: the origin its first document has. A blank window takes its
  // opener's, a blob: address its creator's, a web page its own.
  std::string origin;
  // For an opened window: whether it stays related to the document that asked for it, as a
  // browser's window is: it has an opener and keeps the name it was asked for under, by which
  // the pages related to it find it again (`open('', 'beleg')` returns the open window named
  // "beleg"). Only the ERP's pages keep their windows so; a window that another origin's page
  // or frame asked for opens on its own, so that the ERP's pages never find it by a name and
  // take it for one of theirs.
  bool keeps_opener = false;
  // For a refused one: the one line the shell writes to standard error. It names origins
  // only: the full address may carry a page's crafted text.
  std::string refusal_line;
};

// How many pop-ups the pages of one window may have open (or held until judged) at once: enough
// for receipts, labels and a report side by side, and a bound for a page that opens windows
// without end. One more is refused with popup_cap_refusal_line().
inline constexpr std::size_t MAX_OPEN_POPUPS_PER_OPENER = 10;
std::string popup_cap_refusal_line();

PopupAdmission admit_popup(const PopupAdmissionRequest& request, std::string_view erp_origin);

// The origin of a document shown at `document_url`. A blank document ("about:blank", or no
// address yet) has no origin of its own: it is `inherited_origin`, the origin it took from the
// document that made it, where the back end knows one, else "null".
std::string document_origin(std::string_view document_url, std::string_view inherited_origin);

// Whether `origin` (serialised, as PopupAdmissionRequest::opener_origin) is the ERP's; an
// opaque origin never is.
bool is_erp_origin(std::string_view origin, std::string_view erp_origin);

// Whether `document_url` names a blank document, which inherits its origin.
bool is_blank_document(std::string_view document_url);

// How an origin without a host (an opaque one) serialises.
inline constexpr std::string_view OPAQUE_ORIGIN = "null";

// The host (and port) of a serialised origin; the text itself where it names none ("null").
std::string_view host_of_origin(std::string_view origin);

}  // namespace tarmel::platform
