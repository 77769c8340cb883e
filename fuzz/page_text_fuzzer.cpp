// Fuzzes the texts that servers and pages choose and the shell saves under or shows: a
// download's suggested file name, a window title, the host in a notice. Each text may hold
// bytes that are not UTF-8, controls, bidirectional and invisible format characters, and may
// run past the display limit (a unit repeated up to a few thousand times reaches it).
//
// - A saved name is one safe component: well-formed UTF-8, not empty, no "/" or "\", none of
//   the characters that hide or reorder a name, no dot or space at either end; the same name
//   again gives itself, and its numbered forms and the first free one are as safe.
// - A text cut for display is well-formed UTF-8 of at most DISPLAY_TEXT_LIMIT characters before
//   the cut mark, which follows exactly when the text ran past the limit; what is kept is the
//   start of the text as it is shown whole, so the cut adds no character and splits none.
// - A download's notice names the saved file with none of those characters.
// - A foreign document's notice and a pop-up's title name its host in printable ASCII, before
//   anything the page chose; a foreign page's own title never stands alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/page_text_checks.h"
#include "platform/web_view/display_text.h"
#include "platform/web_view/download_file_name.h"
#include "platform/web_view/foreign_page_notice.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/popup_window.h"
#include "platform/web_view/web_view_controller.h"
#include "support/percent_encoding.h"
#include "support/url/url.h"

namespace {

using tarmel::fuzz::check;
using tarmel::fuzz::printable;
namespace platform = tarmel::platform;

constexpr std::string_view ERP_ORIGIN = "https://erp.tarmel.de";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A text of the input: a start, a unit repeated 0 to 4095 times, and an end.
std::string text_from(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRandomLengthString(256);
  const std::string unit = in.ConsumeRandomLengthString(8);
  const auto repeats = in.ConsumeIntegralInRange<std::size_t>(0, unit.empty() ? 0 : 4095);
  for (std::size_t i = 0; i < repeats; ++i) text += unit;
  text += in.ConsumeRandomLengthString(64);
  return text;
}

void check_safe_name(const std::string& name, std::string_view suggested) {
  const auto shown = [&] { return printable(suggested) + " -> " + printable(name); };
  check(!name.empty(), "a saved name is not empty", shown);
  check(tarmel::fuzz::is_utf8(name), "a saved name is UTF-8", shown);
  check(name.find_first_of("/\\") == std::string::npos, "a saved name is one component", shown);
  check(name != "." && name != "..", "a saved name is no folder's name", shown);
  check(tarmel::fuzz::has_no_unseen_format_characters(name),
        "a saved name holds no control, bidirectional or invisible character", shown);
  check(name.front() != '.' && name.front() != ' ' && name.back() != '.' && name.back() != ' ',
        "a saved name neither starts nor ends with a dot or a space", shown);
}

void check_download_name(FuzzedDataProvider& in, const std::string& suggested) {
  const std::string name = platform::safe_download_name(suggested);
  check_safe_name(name, suggested);
  check(platform::safe_download_name(name) == name, "a saved name is kept as it is",
        [&] { return printable(suggested) + " -> " + printable(name); });

  const auto number = in.ConsumeIntegralInRange<unsigned>(1, 1000);
  const std::string numbered = platform::numbered_download_name(name, number);
  check_safe_name(numbered, suggested);
  check(numbered != name, "a numbered name differs from the name", numbered);

  // Some of the name's numbered forms are taken: the first free one is the first not taken.
  std::set<std::string> taken;
  const auto taken_count = in.ConsumeIntegralInRange<unsigned>(0, 5);
  for (unsigned i = 0; i < taken_count; ++i) {
    const unsigned n = in.ConsumeIntegralInRange<unsigned>(0, 5);
    taken.insert(n == 0 ? name : platform::numbered_download_name(name, n));
  }
  const std::string free = platform::free_download_name(
      name, [&](const std::string& candidate) { return taken.count(candidate) > 0; });
  check_safe_name(free, suggested);
  check(taken.count(free) == 0, "the free name is not taken", free);
  check(taken.count(name) > 0 || free == name, "a name not taken is kept", free);

  // The notice names it without anything that hides or reorders it.
  platform::DownloadEnd end;
  end.file_name = free;
  if (in.ConsumeBool())
    end.failure = platform::download_failure_text(platform::DownloadFailure::Network);
  const platform::DownloadNoticeText notice = platform::download_notice_text(end);
  check(tarmel::fuzz::is_utf8(notice.message) &&
            tarmel::fuzz::has_no_unseen_format_characters(notice.message),
        "a download's notice holds no control, bidirectional or invisible character",
        [&] { return printable(notice.message); });
}

void check_display_text(const std::string& text) {
  const std::string shown = platform::text_for_display(text);
  const auto detail = [&] { return printable(text.substr(0, 64)) + "... -> " + printable(shown); };
  check(tarmel::fuzz::is_utf8(shown), "a shown text is UTF-8", detail);
  const bool cut = text.size() > platform::DISPLAY_TEXT_LIMIT;
  check(ends_with(shown, platform::CUT_MARK) || !cut, "a cut text ends with the cut mark", detail);
  const std::string kept = cut ? shown.substr(0, shown.size() - platform::CUT_MARK.size()) : shown;
  // One character of the kept text stands for at least one byte of the first
  // DISPLAY_TEXT_LIMIT; a byte that is not UTF-8 becomes U+FFFD, three bytes long.
  check(tarmel::fuzz::character_count(kept) <= platform::DISPLAY_TEXT_LIMIT,
        "a shown text keeps at most the limit's characters", detail);
  check(kept.size() <= 3 * platform::DISPLAY_TEXT_LIMIT, "a shown text stays bounded", detail);
  const std::string whole = tarmel::utf8_decode_lossy(text);
  check(starts_with(whole, kept), "the kept text is the start of the whole text as shown", detail);
  if (!cut) {
    check(kept == whole, "a text within the limit is shown whole", detail);
  } else {
    // The cut falls before the limit or at most three bytes (one character's continuation)
    // before it.
    bool cut_near_limit = false;
    for (std::size_t back = 0; back <= 3 && !cut_near_limit; ++back) {
      cut_near_limit = kept == tarmel::utf8_decode_lossy(std::string_view(text).substr(
                                   0, platform::DISPLAY_TEXT_LIMIT - back));
    }
    check(cut_near_limit, "a cut falls at the limit or before the character across it", detail);
  }
}

// The serialised origin of an address of the input, as the engine would have it.
std::string origin_from(FuzzedDataProvider& in, std::string& address) {
  static const std::vector<std::string> addresses = {
      "https://erp.tarmel.de/erp/beleg",
      "https://fremd.example:8443/x",
      "http://erp.tarmel.de/",
      "about:blank",
      "",
      "blob:https://erp.tarmel.de/5f0c",
      "blob:https://fremd.example/5f0c",
      "data:application/pdf;base64,JVBERi0=",
      "file:///etc/hosts",
      "https://xn--mnchen-3ya.example/",
      "https://m\xC3\xBCnchen.example/",
      "https://\xE2\x80\xAE"
      "evil.example/",
  };
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      address = in.ConsumeRandomLengthString(128);
      break;
    case 1:
      address = "https://" + in.ConsumeRandomLengthString(64) + "/";
      break;
    default:
      address = addresses[in.ConsumeIntegralInRange<std::size_t>(0, addresses.size() - 1)];
  }
  // The engine names a document by a parsed address: one that does not parse is shown blank.
  const auto parsed = tarmel::url::parse(address);
  address = parsed ? parsed->href() : "about:blank";
  const std::string inherited =
      in.ConsumeBool() ? std::string(ERP_ORIGIN) : std::string(in.ConsumeBool() ? "" : "null");
  return platform::document_origin(address, inherited);
}

void check_notices_and_titles(FuzzedDataProvider& in, const std::string& page_title) {
  std::string address;
  const std::string origin = origin_from(in, address);
  const auto detail = [&] {
    return printable(address) + " (" + printable(origin) + ") titled " +
           printable(page_title.substr(0, 64));
  };
  const bool erp = platform::is_erp_origin(origin, ERP_ORIGIN);
  const bool opaque = origin == platform::OPAQUE_ORIGIN;
  const std::string host(platform::host_of_origin(origin));
  check(tarmel::fuzz::is_printable_ascii(host), "an origin's host is printable ASCII", detail);

  const bool own_page = in.ConsumeBool();
  const auto notice = platform::foreign_page_notice(origin, ERP_ORIGIN, own_page);
  check(notice.has_value() == (!own_page && !erp), "a notice for every foreign document", detail);
  if (notice) {
    check(notice->host == (opaque ? "" : host), "the notice names the document's host", detail);
    check(notice->message.find(opaque ? "unbekannten" : host) != std::string::npos,
          "the notice's sentence names the host", detail);
    const std::string window_title = "Tarmel ERP";
    const std::string title = platform::foreign_page_title(window_title, *notice);
    check(
        starts_with(title, window_title) && ends_with(title, opaque ? "unbekannte Adresse" : host),
        "a foreign page's window title ends with its host", detail);
    check(tarmel::fuzz::has_no_unseen_format_characters(platform::fullscreen_notice_text(origin)),
          "the fullscreen notice holds no control, bidirectional or invisible character", detail);
  }

  const std::string title = platform::popup_title(page_title, address, origin, ERP_ORIGIN);
  if (!page_title.empty()) {
    check(erp ? title == page_title : title == host + " \u2013 " + page_title,
          "a foreign document's title follows its host", [&] { return detail() + " -> " + title; });
    const std::string shown = platform::text_for_display(title);
    check(erp || starts_with(shown, host.substr(0, platform::DISPLAY_TEXT_LIMIT - 3)),
          "a foreign document's shown title starts with its host",
          [&] { return detail() + " -> " + printable(shown); });
  } else {
    // Untitled: a text the page did not choose.
    const bool named_by_shell = title == address || title == host || title == "Dokument" ||
                                title == host + " \u2013 Dokument";
    check(named_by_shell, "an untitled document is named by its address or host",
          [&] { return detail() + " -> " + title; });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto part = in.ConsumeIntegral<std::uint8_t>();
  const std::string text = text_from(in);
  switch (part % 3) {
    case 0:
      check_download_name(in, text);
      break;
    case 1:
      check_display_text(text);
      break;
    default:
      check_notices_and_titles(in, text);
  }
  return 0;
}
