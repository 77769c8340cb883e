/*
 * Puts into German words whose page a window shows, for the strip, the title and the fullscreen
 * hint. The title reads its host from a notice already built, so the notice comes first; the
 * fullscreen hint needs only the origin and names the ERP's host as well.
 */
#include "platform/web_view/foreign_page_notice.h"

#include "platform/web_view/popup_admission.h"

namespace tarmel::platform {
namespace {

// What names an origin to a person: its host, or a plain word where it has none.
std::string origin_for_person(std::string_view origin) {
  if (origin.empty() || origin == OPAQUE_ORIGIN) return "einer unbekannten Adresse";
  return std::string(host_of_origin(origin));
}

}  // namespace

std::optional<ForeignPageNotice> foreign_page_notice(std::string_view document_origin,
                                                     std::string_view erp_origin, bool own_page) {
  if (own_page || is_erp_origin(document_origin, erp_origin)) return std::nullopt;
  // An empty origin and the opaque "null" both leave notice.host empty, which foreign_page_title
  // later shows as "unbekannte Adresse"; the message gets its own wording from origin_for_person.
  const bool opaque = document_origin.empty() || document_origin == OPAQUE_ORIGIN;
  ForeignPageNotice notice;
  if (!opaque) notice.host = std::string(host_of_origin(document_origin));
  notice.message = "Diese Seite geh\u00f6rt nicht zum ERP: Sie kommt von " +
                   origin_for_person(document_origin) +
                   ". Geben Sie hier nur ein, was f\u00fcr diese Seite bestimmt ist.";
  return notice;
}

std::string foreign_page_title(std::string_view window_title, const ForeignPageNotice& notice) {
  return std::string(window_title) + " \u2013 fremde Seite: " +
         (notice.host.empty() ? std::string("unbekannte Adresse") : notice.host);
}

std::string fullscreen_notice_text(std::string_view document_origin) {
  return "Vollbild: Die Seite von " + origin_for_person(document_origin) +
         " f\u00fcllt den Bildschirm. Mit Esc verlassen Sie das Vollbild.";
}

}  // namespace tarmel::platform
