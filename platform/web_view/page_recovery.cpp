/*
 * Decides what follows a lost page: a reload or the crash page when a web process ends, or a page
 * of the shell when no server answered or a certificate was refused. A failure's kind is checked
 * first; only then is an address built, with the failed address and the reason packed into its
 * query. own_page_retry_address goes the other way and takes the address to try again out of that
 * query. Only the crash guard keeps state, the times of recent crashes, so each web view needs its
 * own.
 */
#include "platform/web_view/page_recovery.h"

#include <iterator>

#include "platform/protocol_urls.h"
#include "platform/web_view/protocol_origin.h"
#include "support/percent_encoding.h"
#include "support/url/url.h"

namespace tarmel::platform {
namespace {

struct ReasonText {
  LoadFailureKind kind;
  std::string_view text;
};

constexpr ReasonText REASONS[] = {
    {LoadFailureKind::HostNotFound,
     "Der Server wurde nicht gefunden. Bitte prüfen Sie die Internetverbindung."},
    {LoadFailureKind::Refused, "Der Server nimmt im Moment keine Verbindungen an."},
    {LoadFailureKind::TimedOut, "Der Server hat nicht rechtzeitig geantwortet."},
    {LoadFailureKind::NetworkDown, "Dieser Computer ist nicht mit dem Netzwerk verbunden."},
};
// Also serves ConnectionLost, which counts as no answer but has no row above.
constexpr std::string_view OTHER_REASON = "Die Verbindung zum Server ist fehlgeschlagen.";

// A row here is also what makes a kind count as a refused certificate. The last row doubles as the
// fallback text of certificate_reason, so CertificateInvalid has to stay last.
constexpr ReasonText CERTIFICATE_REASONS[] = {
    {LoadFailureKind::CertificateExpired,
     "Das Sicherheitszertifikat des Servers ist abgelaufen oder noch nicht gültig."},
    {LoadFailureKind::CertificateWrongHost,
     "Das Sicherheitszertifikat des Servers gilt nicht für diese Adresse."},
    {LoadFailureKind::CertificateRevoked,
     "Das Sicherheitszertifikat des Servers wurde widerrufen."},
    {LoadFailureKind::CertificateInvalid,
     "Das Sicherheitszertifikat des Servers ist nicht vertrauenswürdig."},
};

// The kinds that say the load reached no server at all.
constexpr LoadFailureKind NO_ANSWER_KINDS[] = {
    LoadFailureKind::HostNotFound, LoadFailureKind::Refused,        LoadFailureKind::TimedOut,
    LoadFailureKind::NetworkDown,  LoadFailureKind::ConnectionLost,
};

std::string own_page(std::string_view page) {
  std::string address = protocol_base_url(ASSET_PROTOCOL);
  address += page;
  return address;
}

// The first pair gets "?", later ones "&", judged by whether the address already holds a "?". The
// value is encoded as a component, so a "&" or "=" inside a failed address cannot split the query.
// `key` is appended as it is and must need no encoding.
void append_query_value(std::string& address, std::string_view key, std::string_view value) {
  address += address.find('?') == std::string::npos ? '?' : '&';
  address += key;
  address += '=';
  append_percent_encoded(address, value, EncodeSet::Component);
}

}  // namespace

CrashLoopGuard::Action CrashLoopGuard::web_process_ended(ProcessEnd reason,
                                                         RecoveryClock::time_point now) {
  // Returns before the queue is touched, so an end brought about by the shell does not count
  // towards a loop.
  if (reason == ProcessEnd::EndedByShell) return Action::None;
  while (!crashes_.empty() && now - crashes_.front() >= CRASH_LOOP_PERIOD) crashes_.pop_front();
  // Crashes at 0 s, 20 s and 59 s give Reload, Reload, ShowCrashPage. With the third at 60 s the
  // first has just dropped out, two are left and the answer is Reload. The crash page does not
  // clear the queue, so a retry that crashes soon afterwards can bring it up again at once.
  crashes_.push_back(now);
  return crashes_.size() >= CRASH_LOOP_CRASHES ? Action::ShowCrashPage : Action::Reload;
}

bool no_server_answered(LoadFailureKind kind) {
  for (LoadFailureKind no_answer : NO_ANSWER_KINDS)
    if (kind == no_answer) return true;
  return false;
}

bool certificate_refused(LoadFailureKind kind) {
  for (const ReasonText& reason : CERTIFICATE_REASONS)
    if (reason.kind == kind) return true;
  return false;
}

std::string unreachable_reason(const LoadFailure& failure) {
  for (const ReasonText& reason : REASONS) {
    if (reason.kind == failure.kind) return std::string(reason.text);
  }
  std::string text(OTHER_REASON);
  // Only kinds without a row of their own get here, so the engine's words, if it gave any, add the
  // detail that the general sentence lacks.
  if (!failure.engine_message.empty()) text += " (" + failure.engine_message + ")";
  return text;
}

std::optional<std::string> unreachable_page_address(std::string_view erp_origin,
                                                    std::string_view failed_url,
                                                    const LoadFailure& failure) {
  if (!no_server_answered(failure.kind)) return std::nullopt;
  auto failed = url::parse(failed_url);
  auto erp = url::parse(erp_origin);
  // Opaque origins all serialise as "null", so two unrelated ones would compare equal; they are
  // ruled out before the comparison.
  if (!failed || !erp || failed->origin() == "null" || failed->origin() != erp->origin())
    return std::nullopt;
  std::string address = own_page(UNREACHABLE_PAGE);
  append_query_value(address, PAGE_ADDRESS_KEY, failed->href());
  append_query_value(address, PAGE_REASON_KEY, unreachable_reason(failure));
  return address;
}

std::string certificate_reason(const LoadFailure& failure) {
  for (const ReasonText& reason : CERTIFICATE_REASONS)
    if (reason.kind == failure.kind) return std::string(reason.text);
  return std::string(CERTIFICATE_REASONS[std::size(CERTIFICATE_REASONS) - 1].text);
}

std::optional<std::string> certificate_page_address(std::string_view failed_url,
                                                    const LoadFailure& failure) {
  if (!certificate_refused(failure.kind)) return std::nullopt;
  auto failed = url::parse(failed_url);
  // Any http or https address qualifies here, whereas the page about an unreachable server is kept
  // to the ERP's origin.
  if (!failed || (failed->scheme() != "https" && failed->scheme() != "http")) return std::nullopt;
  std::string address = own_page(CERTIFICATE_PAGE);
  append_query_value(address, PAGE_ADDRESS_KEY, failed->href());
  append_query_value(address, PAGE_REASON_KEY, certificate_reason(failure));
  return address;
}

std::string crashed_page_address(std::string_view shown_url) {
  std::string address = own_page(CRASHED_PAGE);
  // The address goes in unparsed; own_page_retry_address checks it when reading it back.
  append_query_value(address, PAGE_ADDRESS_KEY, shown_url);
  return address;
}

std::optional<std::string> own_page_retry_address(std::string_view page_url) {
  auto page = url::parse(page_url);
  if (!page) return std::nullopt;
  const std::string search = page->search();
  std::string_view query = search;
  if (!query.empty()) query.remove_prefix(1);
  // URLSearchParams: fields split at "&", the name at the first "=", "+" a space, then
  // percent-decoded; the first field of the name counts.
  auto decoded = [](std::string_view text) {
    std::string plus_as_space(text);
    for (char& c : plus_as_space)
      if (c == '+') c = ' ';
    // The plus signs are replaced before decoding, so that an encoded one survives: "a+b%2Bc"
    // becomes "a b+c".
    return utf8_decode_lossy(percent_decode(plus_as_space));
  };
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    const std::size_t equals = field.find('=');
    // Without a "=", `equals` is npos and substr takes the whole field as the name; its value is
    // then empty.
    if (decoded(field.substr(0, equals)) == PAGE_ADDRESS_KEY) {
      const std::string value =
          equals == std::string_view::npos ? std::string() : decoded(field.substr(equals + 1));
      auto target = url::parse(value);
      // An unusable address ends the search: a later field of the same name is not tried.
      if (!target || (target->scheme() != "http" && target->scheme() != "https") ||
          own_protocol_of(target->href()))
        return std::nullopt;
      return target->href();
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

bool is_unreachable_page(std::string_view url) {
  const std::string page = own_page(UNREACHABLE_PAGE);
  if (url.substr(0, page.size()) != page) return false;
  // The name must end here or be followed by a query or fragment, so "nicht-erreichbar.html2" does
  // not match.
  return url.size() == page.size() || url[page.size()] == '?' || url[page.size()] == '#';
}

}  // namespace tarmel::platform
