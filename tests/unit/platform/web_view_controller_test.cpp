#include "platform/web_view/web_view_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/protocol_urls.h"
#include "platform/web_view/display_text.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/zoom_steps.h"
#include "tests/support/recording_web_view_driver.h"

namespace tarmel::platform {
namespace {

using std::chrono::seconds;
using tarmel::testing::Calls;

constexpr char ERP[] = "http://erp.example";
const std::string ERP_PAGE = std::string(ERP) + "/kunden";
// The shell's own protocols in this platform's URL form.
const std::string ASSETS = protocol_base_url(ASSET_PROTOCOL);
const std::string IPC = protocol_base_url(IPC_PROTOCOL);

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

using tarmel::testing::HeardMessage;
using tarmel::testing::RecordingDriver;
using tarmel::testing::RecordingHooks;

struct Fixture {
  explicit Fixture(WebViewRole role = {})
      : controller({"main", "main"}, &hooks.hooks, ERP, &driver, role) {}
  RecordingHooks hooks;
  RecordingDriver driver;
  WebViewController controller;
};

TEST(WebViewControllerGuard, OnlyTheShellsOwnLoadReachesItsPagesAndNothingReachesTheBridge) {
  const std::string own_page = ASSETS + "abgestuerzt.html?adresse=x";
  struct Request {
    std::string url;
    bool top_frame;
    bool allowed;
  };
  struct Case {
    const char* name;
    std::optional<std::string> own_load;
    std::vector<Request> requests;
  };
  const Case cases[] = {
      {"a page goes to the ERP and anywhere on the web",
       std::nullopt,
       {{ERP_PAGE, true, true}, {"https://example.org/", false, true}}},
      {"no page or frame goes to the bridge's protocol",
       std::nullopt,
       {{IPC + "invoke", true, false}, {IPC + "invoke", false, false}}},
      {"not even while the shell loads its own page",
       IPC + "invoke",
       {{IPC + "invoke", true, false}}},
      {"the protocols written in capitals are the same protocols",
       own_page,
       {{upper(IPC) + "invoke", true, false}, {upper(own_page), true, false}}},
      {"no page goes to the shell's pages unasked",
       std::nullopt,
       {{own_page, true, false}, {own_page, false, false}}},
      {"the shell's own load passes once",
       own_page,
       {{own_page, true, true}, {own_page, true, false}}},
      {"only at exactly its address",
       own_page,
       {{ASSETS + "abgestuerzt.html", true, false}, {own_page, true, true}}},
      {"a frame does not take the shell's own load",
       own_page,
       {{own_page, false, false}, {own_page, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.own_load) f.controller.load_own(*c.own_load);
    for (const Request& request : c.requests) {
      SCOPED_TRACE(request.url);
      EXPECT_EQ(f.controller.navigation_may_start({request.url, request.top_frame, false}),
                request.allowed);
    }
  }
}

TEST(WebViewControllerGenerations, EachDocumentOfTheRunHasAGenerationOfItsOwn) {
  Fixture main;
  Fixture other;
  EXPECT_EQ(main.controller.context().document_generation, 0u);
  main.controller.document_committed(ERP_PAGE);
  other.controller.document_committed(ERP_PAGE);
  main.controller.process_gone(ProcessGone::EndedByShell);
  main.controller.document_committed(ERP_PAGE);
  ASSERT_EQ(main.hooks.committed.size(), 3u);
  ASSERT_EQ(other.hooks.committed.size(), 1u);
  const std::set<std::uint64_t> all{main.hooks.committed[0], main.hooks.committed[1],
                                    main.hooks.committed[2], other.hooks.committed[0]};
  EXPECT_EQ(all.size(), 4u) << "a generation was given twice";
  EXPECT_LT(main.hooks.committed[0], main.hooks.committed[1]);
  EXPECT_LT(main.hooks.committed[1], main.hooks.committed[2]);
  EXPECT_EQ(main.controller.context().document_generation, main.hooks.committed[2]);
  EXPECT_EQ(main.controller.context().web_view_label, "main");

  main.controller.closed();
  main.controller.closed();
  EXPECT_EQ(main.hooks.closed, std::vector<std::string>{"main"});
  EXPECT_EQ(main.controller.context().web_view_label, "");
  main.controller.document_committed(ERP_PAGE);
  EXPECT_EQ(main.hooks.committed.size(), 3u) << "a closed web view still reports documents";
}

// One event of a web view's life and what the controller then asks of the back end.
struct Step {
  const char* event;
  std::function<void(WebViewController&, RecordingDriver&)> act;
  Calls calls;
};

void commit(WebViewController& controller, RecordingDriver& driver, const std::string& url) {
  driver.shown = url;
  controller.document_committed(url);
}

const RecoveryClock::time_point START{};

std::function<void(WebViewController&, RecordingDriver&)> gone(ProcessGone how, int at_seconds) {
  return [how, at_seconds](WebViewController& c, RecordingDriver&) {
    c.process_gone(how, START + seconds(at_seconds));
  };
}

std::function<void(WebViewController&, RecordingDriver&)> fails(std::string url,
                                                                LoadFailureKind kind,
                                                                bool taken_over) {
  return [url, kind, taken_over](WebViewController& c, RecordingDriver&) {
    EXPECT_EQ(c.load_failed(url, {kind, "engine text"}), taken_over);
  };
}

std::function<void(WebViewController&, RecordingDriver&)> shows(std::string url) {
  return [url](WebViewController& c, RecordingDriver& d) { commit(c, d, url); };
}

TEST(WebViewControllerRecovery, ALostPageIsLoadedAgainOrExplained) {
  const std::string unreachable =
      *unreachable_page_address(ERP, ERP_PAGE, {LoadFailureKind::Refused, "engine text"});
  const std::string crashed = crashed_page_address(ERP_PAGE);
  const std::string certificate =
      *certificate_page_address(ERP_PAGE, {LoadFailureKind::CertificateExpired, "engine text"});
  const auto retry = [](WebViewController& c, RecordingDriver&) { c.retry_due(); };
  const auto network = [](WebViewController& c, RecordingDriver&) { c.network_available(); };
  struct Case {
    const char* name;
    WebViewRole role;
    bool serves_own_pages;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a crash reloads the shown page",
       {},
       true,
       {{"shown", shows(ERP_PAGE), {}},
        {"crash", gone(ProcessGone::RendererCrashed, 0), {"load " + ERP_PAGE}}}},
      {"the third crash within a minute shows the crash page",
       {},
       true,
       {{"shown", shows(ERP_PAGE), {}},
        {"crash", gone(ProcessGone::RendererCrashed, 0), {"load " + ERP_PAGE}},
        {"memory", gone(ProcessGone::RendererExceededMemory, 10), {"load " + ERP_PAGE}},
        {"crash", gone(ProcessGone::RendererCrashed, 59), {"load " + crashed}}}},
      {"the shell ending the process is no crash",
       {},
       true,
       {{"shown", shows(ERP_PAGE), {}}, {"ended", gone(ProcessGone::EndedByShell, 0), {}}}},
      {"the browser process gone has the web view made again",
       {},
       true,
       {{"shown", shows(ERP_PAGE), {}},
        {"gone", gone(ProcessGone::BrowserProcessGone, 0), {"recreate " + ERP_PAGE}},
        {"gone", gone(ProcessGone::BrowserProcessGone, 1), {"recreate " + ERP_PAGE}},
        {"gone", gone(ProcessGone::BrowserProcessGone, 2), {"recreate " + crashed}}}},
      {"an unreachable ERP shows the shell's page and tries again in 30 s",
       {},
       true,
       {{"fails",
         fails(ERP_PAGE, LoadFailureKind::Refused, true),
         {"retry in 30", "watch network", "load " + unreachable}},
        {"page shown", shows(unreachable), {}},
        {"timer", retry, {"no retry", "ignore network", "load " + ERP_PAGE}},
        {"timer again", retry, {}}}},
      {"or when the network comes back",
       {},
       true,
       {{"fails",
         fails(ERP_PAGE, LoadFailureKind::Refused, true),
         {"retry in 30", "watch network", "load " + unreachable}},
        {"network", network, {"no retry", "ignore network", "load " + ERP_PAGE}},
        {"network again", network, {}}}},
      {"another page shown stops the retrying",
       {},
       true,
       {{"fails",
         fails(ERP_PAGE, LoadFailureKind::TimedOut, true),
         {"retry in 30", "watch network",
          "load " + *unreachable_page_address(ERP, ERP_PAGE, {LoadFailureKind::TimedOut, ""})}},
        {"another page", shows("https://example.org/"), {"no retry", "ignore network"}},
        {"timer", retry, {}}}},
      {"a crash loop ends the retrying",
       {},
       true,
       {{"fails",
         fails(ERP_PAGE, LoadFailureKind::Refused, true),
         {"retry in 30", "watch network", "load " + unreachable}},
        {"page shown", shows(unreachable), {}},
        {"crash", gone(ProcessGone::RendererCrashed, 0), {"load " + unreachable}},
        {"crash", gone(ProcessGone::RendererCrashed, 1), {"load " + unreachable}},
        {"crash",
         gone(ProcessGone::RendererCrashed, 2),
         {"no retry", "ignore network", "load " + crashed_page_address(unreachable)}}}},
      {"a failure elsewhere or a cancelled load keeps the engine's handling",
       {},
       true,
       {{"foreign", fails("https://example.org/", LoadFailureKind::Refused, false), {}},
        {"cancelled", fails(ERP_PAGE, LoadFailureKind::Cancelled, false), {}},
        {"interrupted", fails(ERP_PAGE, LoadFailureKind::Interrupted, false), {}}}},
      {"a server's answer (error page, login prompt) stays and is never tried again",
       {},
       true,
       {{"answered", fails(ERP_PAGE, LoadFailureKind::ServerAnswered, false), {}},
        {"shown", shows(ERP_PAGE), {}},
        {"timer", retry, {}},
        {"network", network, {}}}},
      {"a refused certificate shows its page without retries, in pop-ups too",
       {true, false},
       true,
       {{"refused",
         fails(ERP_PAGE, LoadFailureKind::CertificateExpired, true),
         {"load " + certificate}},
        {"page shown", shows(certificate), {}},
        {"timer", retry, {}},
        {"network", network, {}}}},
      {"a refused certificate while the ERP was being tried again ends the retrying",
       {},
       true,
       {{"fails",
         fails(ERP_PAGE, LoadFailureKind::Refused, true),
         {"retry in 30", "watch network", "load " + unreachable}},
        {"page shown", shows(unreachable), {}},
        {"refused",
         fails(ERP_PAGE, LoadFailureKind::CertificateExpired, true),
         {"no retry", "ignore network", "load " + certificate}},
        {"timer", retry, {}}}},
      {"a pop-up is not recovered",
       {true, false},
       true,
       {{"shown", shows(ERP_PAGE), {}},
        {"crash", gone(ProcessGone::RendererCrashed, 0), {}},
        {"fails", fails(ERP_PAGE, LoadFailureKind::Refused, false), {}}}},
      {"nothing is recovered where the shell's pages are not served",
       {},
       false,
       {{"shown", shows(ERP_PAGE), {}},
        {"crash", gone(ProcessGone::RendererCrashed, 0), {}},
        {"fails", fails(ERP_PAGE, LoadFailureKind::Refused, false), {}},
        {"refused", fails(ERP_PAGE, LoadFailureKind::CertificateExpired, false), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.role);
    if (!c.serves_own_pages) f.hooks.hooks.asset_request = nullptr;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.event);
      step.act(f.controller, f.driver);
      EXPECT_EQ(f.driver.take(), step.calls);
    }
  }
}

TEST(WebViewControllerRecovery, TheShellsPageItLoadsPassesTheGuard) {
  for (ProcessGone how : {ProcessGone::RendererCrashed, ProcessGone::BrowserProcessGone}) {
    Fixture f;
    commit(f.controller, f.driver, ERP_PAGE);
    for (int crash = 0; crash < 3; ++crash) f.controller.process_gone(how, START + seconds(crash));
    EXPECT_TRUE(f.controller.navigation_may_start({crashed_page_address(ERP_PAGE), true, false}));
  }
  Fixture f;
  ASSERT_TRUE(f.controller.load_failed(ERP_PAGE, {LoadFailureKind::HostNotFound, ""}));
  EXPECT_TRUE(f.controller.navigation_may_start(
      {*unreachable_page_address(ERP, ERP_PAGE, {LoadFailureKind::HostNotFound, ""}), true,
       false}));
}

// A window the shell keeps says whose page it shows when that is not the ERP's, and leads back
// to its start page; a pop-up is named by its host in its title instead.
TEST(WebViewControllerForeignPage, AWindowSaysWhenItShowsAForeignPageAndLeadsBackToItsStart) {
  const struct {
    const char* what;
    std::string url;
    std::string notice;
  } cases[] = {
      {"the ERP's page", ERP_PAGE, "none"},
      {"the ERP's origin whatever the case of its host", "http://ERP.example/lager", "none"},
      {"a foreign page", "https://sso.example:8443/anmelden", "foreign sso.example:8443"},
      {"the ERP's host on another port", "http://erp.example:8080/kunden",
       "foreign erp.example:8080"},
      {"the ERP's host over another scheme", "https://erp.example/kunden", "foreign erp.example"},
      {"the shell's own page", ASSETS + "nicht-erreichbar.html?adresse=x", "none"},
      {"an opaque document", "data:text/html,x", "foreign "},
  };
  for (const auto& c : cases) {
    Fixture f;
    commit(f.controller, f.driver, c.url);
    EXPECT_EQ(f.driver.foreign_notices, Calls{c.notice}) << c.what;
  }

  Fixture f;
  f.controller.load_own(ERP + std::string("/erp/login"));
  commit(f.controller, f.driver, ERP + std::string("/erp/login"));
  f.controller.load_own(ERP_PAGE);
  commit(f.controller, f.driver, ERP_PAGE);
  commit(f.controller, f.driver, "https://fremd.example/x");
  // A blank document changes nothing: the notice of the page before it stays.
  commit(f.controller, f.driver, "about:blank");
  EXPECT_EQ(f.driver.foreign_notices, (Calls{"none", "none", "foreign fremd.example"}));
  f.driver.take();
  f.controller.return_to_start();
  EXPECT_EQ(f.driver.take(), Calls{"load " + std::string(ERP) + "/erp/login"});
  EXPECT_TRUE(f.controller.navigation_may_start({ERP + std::string("/erp/login"), true, false}));

  Fixture popup(WebViewRole{true, false});
  commit(popup.controller, popup.driver, "https://fremd.example/x");
  EXPECT_TRUE(popup.driver.foreign_notices.empty());
}

// The admission's own rules have their table (popup_admission_test.cpp); here, that the
// controller judges a request by the origin of the document that asked, a blank pop-up's
// inherited one included, and tells the new window's origin.
TEST(WebViewControllerNewWindow, JudgesByTheOriginOfTheDocumentThatAsked) {
  const std::string foreign = "https://example.org/seite";
  const struct {
    const char* name;
    std::string inherited;   // the origin this web view took from its opener, if a pop-up
    std::string shown;       // the document it shows (committed); empty: none yet
    std::string opener_url;  // as the back end names the asking document
    std::string requested;
    bool gesture;
    bool open;
    std::string origin;
  } cases[] = {
      {"the ERP's blank window", "", ERP_PAGE, ERP_PAGE, "about:blank", false, true, ERP},
      {"a foreign page's blank window", "", foreign, foreign, "", false, false, ""},
      {"a foreign page's clicked link", "", foreign, foreign, foreign, true, true,
       "https://example.org"},
      {"the ERP's blank pop-up opens a receipt from script", ERP, "about:blank", "about:blank",
       ERP_PAGE + "/beleg", false, true, ERP},
      {"a blank pop-up without an inherited origin", "", "about:blank", "about:blank",
       ERP_PAGE + "/beleg", false, false, ""},
      {"a pop-up that went to a foreign page lost the ERP's origin", ERP, foreign, foreign,
       "about:blank", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (!c.inherited.empty()) f.controller.inherit_origin(c.inherited);
    if (!c.shown.empty()) f.controller.document_committed(c.shown);
    const NewWindowAnswer answer =
        f.controller.new_window_requested({c.requested, c.opener_url, c.gesture, {}});
    EXPECT_EQ(answer.open, c.open);
    if (c.open) {
      EXPECT_EQ(answer.origin, c.origin);
    }
  }
}

// The origin the back end found out for the asking document (a frame's, on an engine that does
// not name the frame) outweighs the address of the document the web view shows.
TEST(WebViewControllerNewWindow, AnOriginTheBackEndFoundOutOutweighsTheShownDocument) {
  const struct {
    const char* name;
    std::string opener_origin;
    bool open;
  } cases[] = {
      {"a foreign frame of the ERP page", "https://example.org", false},
      {"an opaque frame (sandboxed) of the ERP page", "null", false},
      {"the ERP page itself", ERP, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.controller.document_committed(ERP_PAGE);
    NewWindowRequest request{"about:blank", ERP_PAGE, false, c.opener_origin};
    EXPECT_EQ(f.controller.new_window_requested(request).open, c.open);
    EXPECT_EQ(f.controller.popup_may_be_held(), true);
    EXPECT_EQ(f.controller.held_popup_judged(request).open, c.open);
  }
}

// At most MAX_OPEN_POPUPS_PER_OPENER pop-ups at once, held ones included; a refused or closed
// one gives its place back.
TEST(WebViewControllerNewWindow, APageHasAtMostTheCapOfPopupsOpenAtOnce) {
  Fixture f;
  f.controller.document_committed(ERP_PAGE);
  const NewWindowRequest erp_blank{"about:blank", ERP_PAGE, false, {}};
  const NewWindowRequest foreign_blank{"about:blank", ERP_PAGE, false, "https://example.org"};
  for (std::size_t n = 0; n + 1 < MAX_OPEN_POPUPS_PER_OPENER; ++n)
    ASSERT_TRUE(f.controller.new_window_requested(erp_blank).open) << n;
  ASSERT_TRUE(f.controller.popup_may_be_held());  // the last place, held
  EXPECT_FALSE(f.controller.new_window_requested(erp_blank).open);
  EXPECT_FALSE(f.controller.popup_may_be_held());
  EXPECT_FALSE(f.controller.held_popup_judged(foreign_blank).open);  // refused: place back
  EXPECT_TRUE(f.controller.new_window_requested(erp_blank).open);
  EXPECT_FALSE(f.controller.new_window_requested(erp_blank).open);
  f.controller.popup_closed();
  EXPECT_TRUE(f.controller.new_window_requested(erp_blank).open);
  EXPECT_FALSE(f.controller.new_window_requested(erp_blank).open);
}

TEST(WebViewControllerDownloads, AnUnaskedDownloadStartsOnlyFromTheErp) {
  const std::string foreign = "https://example.org/file.exe";
  struct Navigation {
    std::string url;
    bool gesture;
  };
  struct Case {
    const char* name;
    std::vector<Navigation> navigations;
    std::string download;
    bool starts;
  };
  std::vector<Navigation> crowd;
  crowd.push_back({foreign, true});
  for (int i = 0; i < 32; ++i) crowd.push_back({ERP_PAGE + std::to_string(i), false});
  const Case cases[] = {
      {"from the ERP without a click", {}, ERP_PAGE + "/export.csv", true},
      {"from elsewhere without a click", {{foreign, false}}, foreign, false},
      {"never noted", {}, foreign, false},
      {"from elsewhere after a click", {{foreign, true}}, foreign, true},
      {"a click on another address counts not", {{foreign + "?x", true}}, foreign, false},
      {"the latest navigation to the address counts",
       {{foreign, true}, {foreign, false}},
       foreign,
       false},
      {"a click long ago is forgotten", crowd, foreign, false},
      {"data: without a click, even from the ERP", {}, "data:text/plain,x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (const Navigation& n : c.navigations)
      f.controller.navigation_may_start({n.url, false, n.gesture});
    EXPECT_EQ(f.controller.download_may_start(c.download), c.starts);
  }
}

TEST(WebViewControllerDownloads, TheNoticeSaysHowTheDownloadEndedAndOffersWhatIsSafe) {
  const std::string long_name(2000, 'a');
  struct Case {
    const char* name;
    DownloadEnd end;
    std::string message;
    bool failed, offer_open, offer_show_in_folder;
  };
  const Case cases[] = {
      {"a document saved",
       {"bericht.pdf", "/home/p/Downloads/bericht.pdf", "/home/p/Downloads", false, std::nullopt},
       "bericht.pdf gespeichert",
       false,
       true,
       true},
      {"a program saved is only shown in its folder",
       {"setup.exe", "/d/setup.exe", "/d", false, std::nullopt},
       "setup.exe gespeichert",
       false,
       false,
       true},
      {"a file with an executable permission too",
       {"tool", "/d/tool", "/d", true, std::nullopt},
       "tool gespeichert",
       false,
       false,
       true},
      {"a file that holds a script, whatever its name, too",
       {"Rechnung", "/d/Rechnung", "/d", false, std::nullopt, true},
       "Rechnung gespeichert",
       false,
       false,
       true},
      {"a failure says why and offers nothing",
       {"bericht.pdf", "/d/bericht.pdf", "/d", false,
        download_failure_text(DownloadFailure::Network)},
       "bericht.pdf konnte nicht gespeichert werden. Die Verbindung zum Server wurde unterbrochen.",
       true,
       false,
       false},
      {"a long name is cut for display",
       {long_name, "/d/" + long_name, "/d", false, std::nullopt},
       text_for_display(long_name) + " gespeichert",
       false,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DownloadNoticeText notice = download_notice_text(c.end);
    EXPECT_EQ(notice.message, c.message);
    EXPECT_EQ(notice.failed, c.failed);
    EXPECT_EQ(notice.offer_open, c.offer_open);
    EXPECT_EQ(notice.offer_show_in_folder, c.offer_show_in_folder);
    EXPECT_EQ(notice.file, c.end.path);
    EXPECT_EQ(notice.folder, c.end.folder);
  }

  Fixture f;
  f.controller.download_ended(cases[0].end);
  EXPECT_EQ(f.driver.take(), Calls{"notice bericht.pdf gespeichert"});
}

TEST(WebViewControllerDownloads, EachFailureHasItsSentence) {
  const struct {
    DownloadFailure failure;
    const char* text;
  } cases[] = {
      {DownloadFailure::Network, "Die Verbindung zum Server wurde unterbrochen."},
      {DownloadFailure::CancelledByPerson, "Der Download wurde abgebrochen."},
      {DownloadFailure::Destination, "Die Datei konnte im Download-Ordner nicht angelegt werden."},
      {DownloadFailure::Other, "Die Datei konnte nicht vom Server geladen werden."},
  };
  for (const auto& c : cases) EXPECT_EQ(download_failure_text(c.failure), c.text);
}

TEST(DownloadDestinations, ARunningDownloadOrAFileOnDiskKeepsItsName) {
  const auto join = [](const std::string& folder, const std::string& name) {
    return folder + "/" + name;
  };
  const std::set<std::string> on_disk{"/d/bericht.pdf"};
  const auto exists = [&](const std::string& path) { return on_disk.count(path) > 0; };
  DownloadDestinations destinations;

  const DownloadEnd first = destinations.choose("../../bericht.pdf", "/d", exists, join);
  EXPECT_EQ(first.file_name, "bericht (1).pdf");
  EXPECT_EQ(first.path, "/d/bericht (1).pdf");
  EXPECT_EQ(first.folder, "/d");
  EXPECT_EQ(destinations.choose("bericht.pdf", "/d", exists, join).file_name, "bericht (2).pdf");
  destinations.release(first.path);
  EXPECT_EQ(destinations.choose("bericht.pdf", "/d", exists, join).file_name, "bericht (1).pdf");
  EXPECT_EQ(destinations.choose("", "/d", exists, join).file_name, "Download");
}

TEST(WebViewControllerZoom, KeysAndNotchesClimbTheLadder) {
  const struct {
    const char* name;
    double level;
    std::function<void(WebViewController&)> act;
    Calls calls;
  } cases[] = {
      {"in", 1.0, [](WebViewController& c) { c.zoom_key(ZoomKey::In); }, {"zoom 1.100000"}},
      {"out", 1.0, [](WebViewController& c) { c.zoom_key(ZoomKey::Out); }, {"zoom 0.900000"}},
      {"reset", 1.5, [](WebViewController& c) { c.zoom_key(ZoomKey::Reset); }, {"zoom 1.000000"}},
      {"reset at the default changes nothing",
       1.0,
       [](WebViewController& c) { c.zoom_key(ZoomKey::Reset); },
       {}},
      {"in at the top changes nothing",
       5.0,
       [](WebViewController& c) { c.zoom_key(ZoomKey::In); },
       {}},
      {"out at the bottom changes nothing",
       0.25,
       [](WebViewController& c) { c.zoom_key(ZoomKey::Out); },
       {}},
      {"two notches away zoom in twice",
       1.0,
       [](WebViewController& c) { c.zoom_notches(-2); },
       {"zoom 1.250000"}},
      {"a notch towards zooms out",
       1.0,
       [](WebViewController& c) { c.zoom_notches(1); },
       {"zoom 0.900000"}},
      {"no notch changes nothing", 1.0, [](WebViewController& c) { c.zoom_notches(0); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.driver.zoom = c.level;
    c.act(f.controller);
    EXPECT_EQ(f.driver.take(), c.calls);
  }
}

TEST(WebViewControllerPageKeys, TheShellsOwnPagesGetNoneOfTheBrowsersKeysButTryAgain) {
  using Action = PageKeyAction;
  using Outcome = PageKeyOutcome;
  const std::string unreachable =
      *unreachable_page_address(ERP, ERP_PAGE, {LoadFailureKind::Refused, "engine text"});
  const std::string crashed = crashed_page_address(ERP_PAGE + "?a=1&b=2");
  const std::string certificate = *certificate_page_address(
      "https://fremd.example/x", {LoadFailureKind::CertificateExpired, "engine text"});
  const std::string splash = ASSETS + "index.html";
  const WebViewRole gtk{};
  WebViewRole runtime{};  // an engine with the browser's keys of its own
  runtime.engine_answers_browser_keys = true;
  const Action every[] = {Action::OpenFind,  Action::FindNext, Action::FindPrevious,
                          Action::CloseFind, Action::Reload,   Action::ReloadBypassingCache,
                          Action::Back,      Action::Forward};
  struct Case {
    const char* name;
    WebViewRole role;
    std::string shown;
    Action action;
    Outcome outcome;
    Calls calls;
  };
  std::vector<Case> cases;
  for (Action action : every) {
    cases.push_back(
        {"an ERP page's key is the back end's", gtk, ERP_PAGE, action, Outcome::Shell, {}});
    cases.push_back({"a foreign page's key is the back end's",
                     gtk,
                     "https://fremd.example/",
                     action,
                     Outcome::Shell,
                     {}});
    cases.push_back({"an engine with the keys of its own answers them",
                     runtime,
                     ERP_PAGE,
                     action,
                     Outcome::Engine,
                     {}});
  }
  for (Action action :
       {Action::OpenFind, Action::FindNext, Action::FindPrevious, Action::Back, Action::Forward}) {
    cases.push_back({"the shell's page gets no find and no history",
                     gtk,
                     unreachable,
                     action,
                     Outcome::Taken,
                     {}});
    cases.push_back({"not even where the engine has its own keys",
                     runtime,
                     crashed,
                     action,
                     Outcome::Taken,
                     {}});
  }
  cases.push_back({"a find bar opened on an earlier page still closes",
                   gtk,
                   unreachable,
                   Action::CloseFind,
                   Outcome::Shell,
                   {}});
  for (Action reload : {Action::Reload, Action::ReloadBypassingCache}) {
    for (const WebViewRole& role : {gtk, runtime}) {
      cases.push_back({"a reload key on the page about an unreachable ERP tries it again",
                       role,
                       unreachable,
                       reload,
                       Outcome::Taken,
                       {"no retry", "ignore network", "load " + ERP_PAGE}});
      cases.push_back({"on the crash page it loads the page that crashed",
                       role,
                       crashed,
                       reload,
                       Outcome::Taken,
                       {"load " + ERP_PAGE + "?a=1&b=2"}});
      cases.push_back({"on the certificate page the refused address",
                       role,
                       certificate,
                       reload,
                       Outcome::Taken,
                       {"load https://fremd.example/x"}});
      cases.push_back({"on a page of the shell without an address it does nothing",
                       role,
                       splash,
                       reload,
                       Outcome::Taken,
                       {}});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + c.shown + ", action " +
                 std::to_string(static_cast<int>(c.action)));
    Fixture f(c.role);
    if (c.shown == unreachable) {
      // Shown after the ERP could not be reached, with the retries that belong to it.
      f.controller.load_failed(ERP_PAGE, {LoadFailureKind::Refused, "engine text"});
    }
    commit(f.controller, f.driver, c.shown);
    f.driver.take();
    EXPECT_EQ(f.controller.page_key(c.action), c.outcome);
    EXPECT_EQ(f.driver.take(), c.calls);
  }
}

// Posted messages where the engine names the posting document only by its URL.
class PostedMessageCrediting : public ::testing::Test {
 protected:
  PostedMessageCrediting() : f(WebViewRole{false, true}) {
    f.hooks.hooks.document_id_script = "window.__id";
  }
  std::uint64_t show_document() {
    commit(f.controller, f.driver, ERP_PAGE);
    return f.controller.context().document_generation;
  }
  void post(const std::string& text) {
    f.controller.posted_message({ERP_PAGE, true, true, std::nullopt}, text);
  }
  Fixture f;
};

TEST_F(PostedMessageCrediting, MessagesWaitForTheShownDocumentsIdAndKeepTheirOrder) {
  const std::uint64_t generation = show_document();
  post("one");
  post("two");
  EXPECT_EQ(f.driver.take(), Calls{"read id " + std::to_string(generation)}) << "one read at most";
  EXPECT_TRUE(f.hooks.messages.empty());
  f.controller.document_id_read(generation, "0a1b");
  post("three");
  ASSERT_EQ(f.hooks.messages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.hooks.messages[i].generation, generation);
    EXPECT_EQ(f.hooks.messages[i].shown_document_id, std::optional<std::string>("0a1b"));
  }
  EXPECT_EQ(f.hooks.messages[0].text, "one");
  EXPECT_EQ(f.hooks.messages[1].text, "two");
  EXPECT_EQ(f.hooks.messages[2].text, "three");
  EXPECT_TRUE(f.driver.take().empty()) << "the id is read once per document";
}

TEST_F(PostedMessageCrediting, AMessageOfAGoneDocumentNamesNoShownDocument) {
  const std::uint64_t old_generation = show_document();
  post("old");
  f.driver.take();
  const std::uint64_t new_generation = show_document();
  ASSERT_EQ(f.hooks.messages.size(), 1u);
  EXPECT_EQ(f.hooks.messages[0].generation, old_generation);
  EXPECT_EQ(f.hooks.messages[0].shown_document_id, std::optional<std::string>(""));

  // A message of the new document while the old one's read is still out; then the answer for
  // the gone document arrives: it names nobody of the new one, whose id is read in turn.
  post("new");
  EXPECT_TRUE(f.driver.take().empty()) << "a second read while one is out";
  f.controller.document_id_read(old_generation, "0a1b");
  EXPECT_EQ(f.hooks.messages.size(), 1u) << "the gone document's id credited the new one";
  EXPECT_EQ(f.driver.take(), Calls{"read id " + std::to_string(new_generation)});
  f.controller.document_id_read(new_generation, "ffff");
  ASSERT_EQ(f.hooks.messages.size(), 2u);
  EXPECT_EQ(f.hooks.messages[1].shown_document_id, std::optional<std::string>("ffff"));
}

TEST_F(PostedMessageCrediting, ADocumentWithoutAnIdCreditsNothing) {
  const std::uint64_t generation = show_document();
  post("call");
  f.controller.document_id_read(generation, "");
  ASSERT_EQ(f.hooks.messages.size(), 1u);
  EXPECT_EQ(f.hooks.messages[0].shown_document_id, std::optional<std::string>(""));
}

TEST_F(PostedMessageCrediting, WaitingMessagesGoWithTheirWindow) {
  show_document();
  post("call");
  f.controller.closed();
  f.controller.document_id_read(f.hooks.committed.back(), "0a1b");
  post("later");
  EXPECT_TRUE(f.hooks.messages.empty());
}

TEST(PostedMessages, AMessageOverTheCapIsRefusedUnread) {
  for (const WebViewRole role : {WebViewRole{false, false}, WebViewRole{false, true}}) {
    Fixture f(role);
    f.hooks.hooks.document_id_script = "window.__id";
    commit(f.controller, f.driver, ERP_PAGE);
    f.driver.take();
    f.controller.posted_message({ERP_PAGE, true, true},
                                std::string(MAX_PROTOCOL_BODY_BYTES + 1, 'x'));
    EXPECT_TRUE(f.hooks.messages.empty());
    EXPECT_TRUE(f.driver.take().empty()) << "an id was read for a refused message";
    EXPECT_TRUE(f.controller.posted_message_fits(MAX_PROTOCOL_BODY_BYTES));
    EXPECT_FALSE(f.controller.posted_message_fits(MAX_PROTOCOL_BODY_BYTES + 1));
  }
}

TEST(PostedMessages, WhereTheEngineTellsDocumentsApartTheyPassAsTheyCame) {
  Fixture f;
  f.hooks.hooks.document_id_script = "window.__id";
  commit(f.controller, f.driver, ERP_PAGE);
  f.driver.take();
  f.controller.posted_message({ERP_PAGE, false, true}, "call");
  ASSERT_EQ(f.hooks.messages.size(), 1u);
  EXPECT_EQ(f.hooks.messages[0].shown_document_id, std::nullopt);
  EXPECT_EQ(f.hooks.messages[0].generation, f.controller.context().document_generation);
  EXPECT_TRUE(f.driver.take().empty());
}

TEST(DocumentIdOfScriptResult, OnlyAStringOfLowerCaseHexDigitsIsAnId) {
  const struct {
    const char* json;
    const char* id;
  } cases[] = {
      {R"("0a1b")", "0a1b"}, {"null", ""},       {"", ""},          {R"("")", ""},
      {R"("0A1B")", ""},     {R"("0a"1b")", ""}, {R"(["0a"])", ""}, {"12", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(document_id_of_script_result(c.json), c.id) << c.json;
}

// A permission request is judged with the document the web view shows: the ERP's page (or a
// blank pop-up of it) asks, a frame of another origin inside it, another page and the shell's
// own pages are refused with one line each.
TEST(WebViewControllerPermissions, OnlyTheErpsDocumentsInAnErpPageAreAsked) {
  const std::string foreign = "https://fremd.example";
  const struct {
    const char* name;
    std::string inherited;
    std::string shown;
    std::optional<std::string> frame;
    bool ask;
    std::string line;
  } cases[] = {
      {"the ERP page", "", ERP_PAGE, std::nullopt, true, ""},
      {"a frame of the ERP", "", ERP_PAGE, std::string(ERP), true, ""},
      {"a blank pop-up of the ERP", ERP, "about:blank", std::nullopt, true, ""},
      {"a foreign frame in the ERP page", "", ERP_PAGE, foreign, false,
       "tarmel: refused notifications that a frame of https://fremd.example inside a page of "
       "http://erp.example asked for\n"},
      {"a foreign page", "", foreign + "/werbung", std::nullopt, false,
       "tarmel: refused notifications that a page of https://fremd.example asked for\n"},
      // Named by its origin in this platform's form of the shell's protocols ("null" for a
      // scheme of its own, the loopback host's origin where it is a host under http).
      {"the shell's own page", "", ASSETS + "index.html", std::nullopt, false,
       "tarmel: refused notifications that a page of " +
           document_origin(ASSETS + "index.html", "") + " asked for\n"},
      {"nothing shown yet", "", "", std::nullopt, false,
       "tarmel: refused notifications that a page of null asked for\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (!c.inherited.empty()) f.controller.inherit_origin(c.inherited);
    if (c.shown.starts_with(ASSETS)) f.controller.load_own(c.shown);
    if (!c.shown.empty()) commit(f.controller, f.driver, c.shown);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(f.controller.permission_may_be_asked(c.frame, PagePermission::Notifications), c.ask);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

}  // namespace
}  // namespace tarmel::platform
