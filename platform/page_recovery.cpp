/*
 * Decides what follows a lost page: reload or crash page after a crash, and the address of the
 * shell's own page after a failed load. Those addresses start from the asset protocol's base URL
 * and carry the lost address, and for a failed load the reason, in the query. Only the crash guard
 * keeps state between calls.
 */
#include "platform/page_recovery.h"

#include "platform/protocol_urls.h"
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
constexpr std::string_view OTHER_REASON = "Die Verbindung zum Server ist fehlgeschlagen.";

std::string own_page(std::string_view page) {
  std::string address = protocol_base_url(ASSET_PROTOCOL);
  address += page;
  return address;
}

void append_query_value(std::string& address, std::string_view key, std::string_view value) {
  // The first pair follows "?", later ones "&". The key is added unencoded, so it must be plain
  // query-safe text.
  address += address.find('?') == std::string::npos ? '?' : '&';
  address += key;
  address += '=';
  append_percent_encoded(address, value, EncodeSet::Component);
}

}  // namespace

// Crashes aged CRASH_LOOP_PERIOD or more are dropped before the new one is counted. Crashes at 0,
// 20 and 59 s give the crash page at the third; at 0, 20 and 60 s the first has just expired, two
// remain and the page is reloaded.
CrashLoopGuard::Action CrashLoopGuard::web_process_ended(ProcessEnd reason,
                                                         RecoveryClock::time_point now) {
  if (reason == ProcessEnd::EndedByShell) return Action::None;
  while (!crashes_.empty() && now - crashes_.front() >= CRASH_LOOP_PERIOD) crashes_.pop_front();
  crashes_.push_back(now);
  return crashes_.size() >= CRASH_LOOP_CRASHES ? Action::ShowCrashPage : Action::Reload;
}

std::string unreachable_reason(const LoadFailure& failure) {
  for (const ReasonText& reason : REASONS) {
    if (reason.kind == failure.kind) return std::string(reason.text);
  }
  std::string text(OTHER_REASON);
  if (!failure.engine_message.empty()) text += " (" + failure.engine_message + ")";
  return text;
}

std::optional<std::string> unreachable_page_address(std::string_view erp_origin,
                                                    std::string_view failed_url,
                                                    const LoadFailure& failure) {
  if (failure.kind == LoadFailureKind::Cancelled || failure.kind == LoadFailureKind::Interrupted)
    return std::nullopt;
  auto failed = url::parse(failed_url);
  auto erp = url::parse(erp_origin);
  // Opaque origins all serialise to "null" and would compare equal, so they are ruled out before
  // the comparison.
  if (!failed || !erp || failed->origin() == "null" || failed->origin() != erp->origin())
    return std::nullopt;
  std::string address = own_page(UNREACHABLE_PAGE);
  append_query_value(address, PAGE_ADDRESS_KEY, failed->href());
  append_query_value(address, PAGE_REASON_KEY, unreachable_reason(failure));
  return address;
}

std::string crashed_page_address(std::string_view shown_url) {
  std::string address = own_page(CRASHED_PAGE);
  append_query_value(address, PAGE_ADDRESS_KEY, shown_url);
  return address;
}

bool is_unreachable_page(std::string_view url) {
  const std::string page = own_page(UNREACHABLE_PAGE);
  // The prefix alone would also match a longer file name, so the next character must begin a query
  // or fragment, or be absent.
  if (url.substr(0, page.size()) != page) return false;
  return url.size() == page.size() || url[page.size()] == '?' || url[page.size()] == '#';
}

}  // namespace tarmel::platform
