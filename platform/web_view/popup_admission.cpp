/*
 * Answers a request for a new window with either its origin and its tie to the opener, or a
 * refusal line. admit_popup sorts by address first: blank, then blob:, then whatever is not a web
 * page; a person's click matters only for the web pages that remain. Whether the opener is the ERP
 * is settled once at the start. The same origin test also serves permission requests.
 */
#include "platform/web_view/popup_admission.h"

#include "support/url/url.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view BLANK_URL = "about:blank";

// An address that does not parse counts as opaque, so it never matches the ERP.
std::string origin_of(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed.ok() ? parsed->origin() : std::string(OPAQUE_ORIGIN);
}

bool is_web_page(const url::Url& address) {
  return address.scheme() == "http" || address.scheme() == "https";
}

PopupAdmission opened(std::string origin, bool keeps_opener) {
  return {true, std::move(origin), keeps_opener, {}};
}

PopupAdmission refused(std::string what, std::string_view opener_origin) {
  return {
      false,
      {},
      false,
      "tarmel: refused " + what + " that a page of " + std::string(opener_origin) + " asked for\n"};
}

}  // namespace

bool is_blank_document(std::string_view document_url) {
  return document_url.empty() || document_url == BLANK_URL;
}

std::string document_origin(std::string_view document_url, std::string_view inherited_origin) {
  if (is_blank_document(document_url))
    return std::string(inherited_origin.empty() ? OPAQUE_ORIGIN : inherited_origin);
  return origin_of(document_url);
}

std::string_view host_of_origin(std::string_view origin) {
  const std::size_t separator = origin.find("://");
  return separator == std::string_view::npos ? origin : origin.substr(separator + 3);
}

std::string popup_cap_refusal_line() {
  return "tarmel: refused a new window: the pages of its opener's window have " +
         std::to_string(MAX_OPEN_POPUPS_PER_OPENER) + " pop-ups open\n";
}

// `erp_origin` is parsed and serialised before the comparison, but `origin` is compared as given,
// so it must already be serialised.
bool is_erp_origin(std::string_view origin, std::string_view erp_origin) {
  // An opaque origin never counts as the ERP's, even where the build's origin would not parse.
  return origin != OPAQUE_ORIGIN && origin == origin_of(erp_origin);
}

PopupAdmission admit_popup(const PopupAdmissionRequest& request, std::string_view erp_origin) {
  const bool from_erp = is_erp_origin(request.opener_origin, erp_origin);
  // Tested before parsing, because an empty address means a blank window here and must not be
  // refused as unreadable.
  if (is_blank_document(request.requested_url)) {
    if (from_erp) return opened(std::string(request.opener_origin), true);
    return refused("a blank new window", request.opener_origin);
  }
  const auto address = url::parse(request.requested_url);
  if (address.ok() && address->scheme() == "blob") {
    // A blob: address holds what its creator made; only the ERP's own are shown.
    if (from_erp && address->origin() == request.opener_origin)
      return opened(address->origin(), true);
    return refused("a new window on a blob: address of " + address->origin(),
                   request.opener_origin);
  }
  // Files, the shell's own protocols and data: addresses (whose documents have no origin to
  // name) are never shown in a pop-up.
  if (!address.ok() || !is_web_page(*address))
    return refused("a new window for an address that is not a web page", request.opener_origin);
  // ERP pages need no click. Passing `from_erp` on as keeps_opener leaves a window opened by
  // another origin's page unrelated to it, even after a click.
  if (from_erp || request.person_gesture) return opened(address->origin(), from_erp);
  return refused("a new window that a script opened without a person's click or key",
                 request.opener_origin);
}

}  // namespace tarmel::platform
