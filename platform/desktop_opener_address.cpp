#include "platform/desktop_opener_address.h"

#include "support/percent_encoding.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view MAIL_SCHEME = "mailto:";
constexpr std::string_view ATTACHING_FIELDS[] = {"attach", "attachment"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the query field `field` ("name=value" or "name") names a file to attach.
bool attaches_a_file(std::string_view field) {
  std::string name = percent_decode(field.substr(0, field.find('=')));
  for (char& c : name) c = ascii_lower(c);
  for (std::string_view attaching : ATTACHING_FIELDS)
    if (name == attaching) return true;
  return false;
}

}  // namespace

std::string address_for_desktop_opener(std::string_view href) {
  if (!href.starts_with(MAIL_SCHEME)) return std::string(href);
  // A serialised URL without an authority: the query starts at the first "?" and ends at the
  // first "#", which starts the fragment.
  const std::size_t hash = href.find('#');
  const std::string_view before_hash = href.substr(0, hash);
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : href.substr(hash);
  const std::size_t question = before_hash.find('?');
  if (question == std::string_view::npos) return std::string(href);

  std::string kept;
  std::string_view query = before_hash.substr(question + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    if (!attaches_a_file(field)) {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  std::string out(before_hash.substr(0, question));
  if (!kept.empty()) out += "?" + kept;
  out += fragment;
  return out;
}

}  // namespace tarmel::platform
