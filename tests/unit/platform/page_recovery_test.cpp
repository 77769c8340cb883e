#include "platform/web_view/page_recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/protocol_urls.h"
#include "support/percent_encoding.h"
#include "support/url/url.h"

namespace tarmel::platform {
namespace {

using Action = CrashLoopGuard::Action;
using std::chrono::seconds;

constexpr char ERP[] = "https://erp.example";
// The shell's own pages in this platform's URL form ("tarmel://localhost/" on Linux).
const std::string ASSETS = protocol_base_url(ASSET_PROTOCOL);

// Crashes of one web process, each `after` the start; the answer to each in turn.
TEST(CrashLoopGuard, ReloadsUntilThreeCrashesFallWithinAMinute) {
  struct Event {
    int after_seconds;
    ProcessEnd reason;
    Action expected;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"one crash reloads", {{0, ProcessEnd::Crashed, Action::Reload}}},
      {"the third crash within a minute stops",
       {{0, ProcessEnd::Crashed, Action::Reload},
        {10, ProcessEnd::Crashed, Action::Reload},
        {59, ProcessEnd::Crashed, Action::ShowCrashPage}}},
      {"running out of memory counts as a crash",
       {{0, ProcessEnd::ExceededMemory, Action::Reload},
        {1, ProcessEnd::Crashed, Action::Reload},
        {2, ProcessEnd::ExceededMemory, Action::ShowCrashPage}}},
      {"an end the shell asked for is no crash and is not counted",
       {{0, ProcessEnd::Crashed, Action::Reload},
        {1, ProcessEnd::EndedByShell, Action::None},
        {2, ProcessEnd::EndedByShell, Action::None},
        {3, ProcessEnd::Crashed, Action::Reload}}},
      {"a crash a minute or more ago no longer counts",
       {{0, ProcessEnd::Crashed, Action::Reload},
        {30, ProcessEnd::Crashed, Action::Reload},
        {60, ProcessEnd::Crashed, Action::Reload},
        {89, ProcessEnd::Crashed, Action::ShowCrashPage}}},
      {"crashes a minute apart reload for ever",
       {{0, ProcessEnd::Crashed, Action::Reload},
        {60, ProcessEnd::Crashed, Action::Reload},
        {120, ProcessEnd::Crashed, Action::Reload},
        {180, ProcessEnd::Crashed, Action::Reload}}},
      {"a loop that goes on stays on the crash page",
       {{0, ProcessEnd::Crashed, Action::Reload},
        {1, ProcessEnd::Crashed, Action::Reload},
        {2, ProcessEnd::Crashed, Action::ShowCrashPage},
        {3, ProcessEnd::Crashed, Action::ShowCrashPage}}},
  };
  const RecoveryClock::time_point start{};
  for (const Case& c : cases) {
    CrashLoopGuard guard;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& event = c.events[i];
      EXPECT_EQ(guard.web_process_ended(event.reason, start + seconds(event.after_seconds)),
                event.expected)
          << c.name << ", event " << i;
    }
  }
}

// What the query of one of the shell's pages carries under `key`, decoded.
std::string query_value(const std::string& address, std::string_view key) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.ok()) << address;
  if (!parsed) return {};
  std::string query = parsed->search();
  if (!query.empty()) query.erase(0, 1);
  std::string wanted = std::string(key) + "=";
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + start, end - start);
    if (pair.substr(0, wanted.size()) == wanted) {
      std::string value(pair.substr(wanted.size()));
      return percent_decode(value);
    }
    start = end + 1;
  }
  ADD_FAILURE() << "no " << key << " in " << address;
  return {};
}

TEST(UnreachablePage, ShownOnlyForAFailureToReachTheErpOrigin) {
  struct Case {
    const char* failed_url;
    LoadFailureKind kind;
    bool shown;
  };
  const Case cases[] = {
      {"https://erp.example/erp/login", LoadFailureKind::Refused, true},
      {"https://erp.example/erp/patienten?x=1#y", LoadFailureKind::HostNotFound, true},
      {"https://ERP.example:443/erp", LoadFailureKind::TimedOut, true},  // the same origin
      {"https://erp.example/", LoadFailureKind::NetworkDown, true},
      {"https://erp.example/erp", LoadFailureKind::ConnectionLost, true},
      // A newer load, the page, the user or the engine stopped it: nothing failed to reach
      // the ERP.
      {"https://erp.example/erp/login", LoadFailureKind::Cancelled, false},
      {"https://erp.example/erp/bericht.pdf", LoadFailureKind::Interrupted, false},
      // A server answered (its error page, a login prompt): the engine shows what it sent.
      {"https://erp.example/erp/gesperrt", LoadFailureKind::ServerAnswered, false},
      // Whether a server answered is not known: the engine's handling stays.
      {"https://erp.example/erp", LoadFailureKind::OtherFailure, false},
      // A certificate refused has a page of its own, never this one with its retries.
      {"https://erp.example/erp", LoadFailureKind::CertificateExpired, false},
      {"https://erp.example/erp", LoadFailureKind::CertificateInvalid, false},
      // Not the ERP origin: another scheme, host, port, or a look-alike host.
      {"http://erp.example/erp/login", LoadFailureKind::Refused, false},
      {"https://erp.example:8443/erp/login", LoadFailureKind::Refused, false},
      {"https://other.example/erp/login", LoadFailureKind::Refused, false},
      {"https://erp.example.evil.test/erp", LoadFailureKind::Refused, false},
      {"https://user@evil.test/@erp.example", LoadFailureKind::Refused, false},
      {"tarmel://localhost/index.html", LoadFailureKind::OtherFailure, false},
      {"about:blank", LoadFailureKind::OtherFailure, false},
      {"", LoadFailureKind::Refused, false},
      {"not a url", LoadFailureKind::Refused, false},
  };
  for (const Case& c : cases) {
    auto page = unreachable_page_address(ERP, c.failed_url, LoadFailure{c.kind, "engine text"});
    EXPECT_EQ(page.has_value(), c.shown) << c.failed_url;
    if (page) {
      EXPECT_TRUE(is_unreachable_page(*page)) << *page;
      EXPECT_EQ(query_value(*page, PAGE_ADDRESS_KEY), url::parse(c.failed_url)->href());
    }
  }
}

TEST(UnreachablePage, SaysWhyInPlainGermanWords) {
  struct Case {
    LoadFailureKind kind;
    const char* engine_message;
    const char* reason;
  };
  const Case cases[] = {
      {LoadFailureKind::HostNotFound, "Error resolving “erp.example”",
       "Der Server wurde nicht gefunden. Bitte prüfen Sie die Internetverbindung."},
      {LoadFailureKind::Refused, "Could not connect: Connection refused",
       "Der Server nimmt im Moment keine Verbindungen an."},
      {LoadFailureKind::TimedOut, "Socket I/O timed out",
       "Der Server hat nicht rechtzeitig geantwortet."},
      {LoadFailureKind::NetworkDown, "Network unreachable",
       "Dieser Computer ist nicht mit dem Netzwerk verbunden."},
      {LoadFailureKind::ConnectionLost, "CONNECTION_RESET",
       "Die Verbindung zum Server ist fehlgeschlagen. (CONNECTION_RESET)"},
      {LoadFailureKind::ConnectionLost, "", "Die Verbindung zum Server ist fehlgeschlagen."},
  };
  for (const Case& c : cases) {
    LoadFailure failure{c.kind, c.engine_message};
    EXPECT_EQ(unreachable_reason(failure), c.reason) << c.engine_message;
    auto page = unreachable_page_address(ERP, "https://erp.example/erp", failure);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(query_value(*page, PAGE_REASON_KEY), c.reason);
  }
}

// A refused certificate of any web address: the page names the cause in German (the computer's
// clock is the page's own text) and carries the address; nothing else brings it.
TEST(CertificatePage, NamesTheCertificateForEveryRefusedOneAndNothingElse) {
  struct Case {
    const char* failed_url;
    LoadFailureKind kind;
    const char* reason;  // nullptr: no page
  };
  const Case cases[] = {
      {"https://erp.example/erp", LoadFailureKind::CertificateExpired,
       "Das Sicherheitszertifikat des Servers ist abgelaufen oder noch nicht gültig."},
      {"https://erp.example/erp", LoadFailureKind::CertificateWrongHost,
       "Das Sicherheitszertifikat des Servers gilt nicht für diese Adresse."},
      {"https://erp.example/erp", LoadFailureKind::CertificateRevoked,
       "Das Sicherheitszertifikat des Servers wurde widerrufen."},
      {"https://other.example:8443/x?y=1", LoadFailureKind::CertificateInvalid,
       "Das Sicherheitszertifikat des Servers ist nicht vertrauenswürdig."},
      {"https://erp.example/erp", LoadFailureKind::Refused, nullptr},
      {"https://erp.example/erp", LoadFailureKind::ServerAnswered, nullptr},
      {"https://erp.example/erp", LoadFailureKind::OtherFailure, nullptr},
      {"https://erp.example/erp", LoadFailureKind::Cancelled, nullptr},
      // Only a web address is named and offered again.
      {"tarmel://localhost/index.html", LoadFailureKind::CertificateInvalid, nullptr},
      {"not a url", LoadFailureKind::CertificateExpired, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed_url);
    const LoadFailure failure{c.kind, "engine text"};
    auto page = certificate_page_address(c.failed_url, failure);
    ASSERT_EQ(page.has_value(), c.reason != nullptr);
    if (!page) continue;
    EXPECT_EQ(page->rfind(ASSETS + "zertifikat-abgelehnt.html?", 0), 0u) << *page;
    EXPECT_FALSE(is_unreachable_page(*page));
    EXPECT_EQ(query_value(*page, PAGE_ADDRESS_KEY), url::parse(c.failed_url)->href());
    EXPECT_EQ(query_value(*page, PAGE_REASON_KEY), c.reason);
  }
}

// Whatever the address or the engine's text hold, they arrive whole as query values of the
// shell's own page: nothing in them ends the value, adds a key or changes the page.
TEST(ShellPages, CarryAddressAndReasonWholeInTheQuery) {
  const std::string hostile_reason = "<img src=x onerror=alert(1)>&adresse=javascript:alert(1)#x";
  const std::string failed = "https://erp.example/erp/<b>fett</b>?a=1&grund=x#frag";
  auto page =
      unreachable_page_address(ERP, failed, {LoadFailureKind::ConnectionLost, hostile_reason});
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->rfind(ASSETS + "nicht-erreichbar.html?", 0), 0u) << *page;
  EXPECT_EQ(page->find_first_of("<>#\" "), std::string::npos) << *page;
  EXPECT_EQ(query_value(*page, PAGE_ADDRESS_KEY), url::parse(failed)->href());
  EXPECT_EQ(query_value(*page, PAGE_REASON_KEY),
            "Die Verbindung zum Server ist fehlgeschlagen. (" + hostile_reason + ")");

  const std::string shown = "https://erp.example/erp?x=<script>&adresse=evil#top";
  const std::string crashed = crashed_page_address(shown);
  EXPECT_EQ(crashed.rfind(ASSETS + "abgestuerzt.html?", 0), 0u) << crashed;
  EXPECT_EQ(crashed.find_first_of("<>#\" "), std::string::npos) << crashed;
  EXPECT_EQ(query_value(crashed, PAGE_ADDRESS_KEY), shown);
  EXPECT_FALSE(is_unreachable_page(crashed));
}

TEST(ShellPages, RecognisesThePageAboutAnUnreachableErp) {
  for (const std::string& url :
       {ASSETS + "nicht-erreichbar.html", ASSETS + "nicht-erreichbar.html?adresse=x"}) {
    EXPECT_TRUE(is_unreachable_page(url)) << url;
  }
  for (const std::string& url :
       {ASSETS + "nicht-erreichbar.htmlx", ASSETS,
        std::string("https://erp.example/nicht-erreichbar.html"), ASSETS + "abgestuerzt.html",
        std::string("tarmel://evil/nicht-erreichbar.html"), std::string()}) {
    EXPECT_FALSE(is_unreachable_page(url)) << url;
  }
}

TEST(ShellPages, TryAgainWithTheirAddressAsTheirButtonReadsIt) {
  const std::string shown = "https://erp.example/rezepte?suche=a+b&seite=2#oben";
  const struct {
    std::string page;
    std::optional<std::string> address;
  } cases[] = {
      // The pages the shell makes give back the address they were made with.
      {crashed_page_address(shown), shown},
      {*unreachable_page_address("https://erp.example", shown,
                                 {LoadFailureKind::Refused, "engine text"}),
       shown},
      // Read as URLSearchParams reads the query: "+" is a space, the first field counts.
      {ASSETS + "abgestuerzt.html?adresse=https%3A%2F%2Ferp.example%2Fa+b",
       "https://erp.example/a%20b"},
      {ASSETS + "abgestuerzt.html?x=1&adresse=http://erp.example/&adresse=https://b.example/",
       "http://erp.example/"},
      {ASSETS + "abgestuerzt.html?adr%65sse=https://erp.example/", "https://erp.example/"},
      // new URL: the address in its serialised form.
      {ASSETS + "abgestuerzt.html?adresse=HTTPS://ERP.example", "https://erp.example/"},
      // Only a web address, as the button loads only one.
      {ASSETS + "abgestuerzt.html?adresse=javascript:alert(1)", std::nullopt},
      {ASSETS + "abgestuerzt.html?adresse=" + ASSETS + "index.html", std::nullopt},
      {ASSETS + "abgestuerzt.html?adresse=" + protocol_base_url(IPC_PROTOCOL) + "x", std::nullopt},
      {ASSETS + "abgestuerzt.html?adresse=file:///etc/passwd", std::nullopt},
      {ASSETS + "abgestuerzt.html?adresse=erp.example", std::nullopt},
      {ASSETS + "abgestuerzt.html?adresse", std::nullopt},
      {ASSETS + "abgestuerzt.html?grund=x", std::nullopt},
      {ASSETS + "index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(own_page_retry_address(c.page), c.address) << c.page;
}

}  // namespace
}  // namespace tarmel::platform
