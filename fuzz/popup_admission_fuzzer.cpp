// Fuzzes the admission of a page's new window: the requested address, the opener's origin (as
// an engine serialises it, from an address of the input), the ERP's origin and the person's
// gesture come from the input. Whatever they are:
// - an opened window shows a web page (http, https), a blank document or a blob: address, never
//   a file, a data: address, script or one of the shell's protocols; its origin is the one its
//   first document has, never an opaque one;
// - a blank window or a blob: address opens only for the ERP's pages, a blob: only the ERP's own;
// - a page of another origin opens nothing without a person's gesture, and a gesture never
//   takes away a window that would open without one;
// - a refusal writes exactly one line that names no more of the request than origins.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/page_text_checks.h"
#include "platform/web_view/popup_admission.h"
#include "support/url/url.h"

namespace {

using tarmel::fuzz::check;
using tarmel::fuzz::printable;
namespace platform = tarmel::platform;

const std::vector<std::string> ERP_ORIGINS = {"https://erp.tarmel.de", "http://localhost:3000",
                                              "https://erp.tarmel.de:8443"};

const std::vector<std::string> ADDRESSES = {
    "",
    "about:blank",
    "about:srcdoc",
    "blob:https://erp.tarmel.de/0b5e7f9c-1d2a-4c55-9a60-2f0d6a1e0b11",
    "blob:https://fremd.example/0b5e7f9c",
    "blob:null/0b5e7f9c",
    "https://erp.tarmel.de/erp/beleg/4711",
    "HTTPS://ERP.TARMEL.DE:443/erp",
    "http://localhost:3000/erp/login",
    "https://hilfe.example/handbuch",
    "https://fremd.example/a?text=crafted%0Aline",
    "data:application/pdf;base64,JVBERi0=",
    "file:///etc/hosts",
    "tarmel://localhost/",
    "ipc://localhost/x",
    "http://ipc.localhost/x",
    "javascript:alert(1)",
    "view-source:https://erp.tarmel.de/",
    "nicht eine Adresse",
};

// An address: one of ADDRESSES, one of them with text of the input appended, or the input's own.
std::string address_from(FuzzedDataProvider& in) {
  const std::string& known =
      ADDRESSES[in.ConsumeIntegralInRange<std::size_t>(0, ADDRESSES.size() - 1)];
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeRandomLengthString(128);
    case 1:
      return known + in.ConsumeRandomLengthString(32);
    default:
      return known;
  }
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& erp_origin =
      ERP_ORIGINS[in.ConsumeIntegralInRange<std::size_t>(0, ERP_ORIGINS.size() - 1)];
  const bool gesture = in.ConsumeBool();
  // The opener: a document shown at an address of the input; a blank one inherited the ERP's
  // origin, another's or none.
  const std::string opener_address = address_from(in);
  const std::string inherited = in.ConsumeBool() ? erp_origin : address_from(in);
  const std::string opener_origin = platform::document_origin(
      opener_address, tarmel::url::parse(inherited) ? tarmel::url::parse(inherited)->origin() : "");
  const std::string requested = address_from(in);

  const platform::PopupAdmission admission =
      platform::admit_popup({requested, opener_origin, gesture}, erp_origin);
  const auto shown = [&] {
    return printable(requested) + " from " + printable(opener_origin) +
           (gesture ? " (gesture)" : "") + " -> " +
           (admission.open ? "open " + printable(admission.origin)
                           : printable(admission.refusal_line));
  };

  const bool from_erp = platform::is_erp_origin(opener_origin, erp_origin);
  check(!from_erp || opener_origin != platform::OPAQUE_ORIGIN,
        "an opaque origin is never the ERP's", shown);
  check(admission.open == admission.refusal_line.empty(), "a refusal, and only one, writes a line",
        shown);
  if (!admission.open) {
    const std::string& line = admission.refusal_line;
    check(starts_with(line, "tarmel: refused ") && line.back() == '\n' &&
              line.find('\n') == line.size() - 1 &&
              tarmel::fuzz::is_printable_ascii(std::string_view(line).substr(0, line.size() - 1)),
          "a refusal is one printable line", shown);
    // Origins only: never the address's query, where a page puts text of its own.
    const auto parsed = tarmel::url::parse(requested);
    check(!parsed || parsed->search().empty() || line.find(parsed->search()) == std::string::npos,
          "a refusal names no part of the address but its origin", shown);
  } else {
    check(!admission.origin.empty() && admission.origin != platform::OPAQUE_ORIGIN,
          "an opened window's document has an origin", shown);
    check(admission.origin == platform::document_origin(requested, opener_origin),
          "an opened window's origin is its first document's", shown);
    if (platform::is_blank_document(requested)) {
      check(from_erp, "a blank window opens only for the ERP", shown);
    } else {
      const auto parsed = tarmel::url::parse(requested);
      check(parsed.ok(), "an opened window's address parses", shown);
      const std::string scheme(parsed->scheme());
      check(scheme == "http" || scheme == "https" || scheme == "blob",
            "an opened window shows a web page, a blank document or a blob", shown);
      if (scheme == "blob") {
        check(from_erp && parsed->origin() == opener_origin,
              "a blob: window opens only for the ERP, on its own blob", shown);
      }
    }
    check(from_erp || gesture, "another origin's page opens a window only on a gesture", shown);
  }
  if (!gesture && admission.open) {
    const platform::PopupAdmission clicked =
        platform::admit_popup({requested, opener_origin, true}, erp_origin);
    check(clicked.open && clicked.origin == admission.origin, "a gesture takes away no window",
          shown);
  }
  return 0;
}
