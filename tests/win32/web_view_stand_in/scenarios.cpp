/*
 * Reads from the environment which behaviours a test asked for and answers, by name, whether one
 * of them is on. asked_scenarios splits the variable's text afresh at each call; scenario_active
 * searches that list, and check_scenarios holds it against the SCENARIOS table and writes it to
 * the record. The table lists and describes the accepted names but plays nothing itself: code has
 * to ask scenario_active for a name to act on it. A new scenario therefore needs a row here as
 * well as such a question, or check_scenarios ends the process.
 */
#include "scenarios.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "recording.h"

namespace stand_in {
namespace {

// One row of the table below. Both members view string literals, which live as long as the
// program, so a row owns nothing and the table can be constexpr.
struct Scenario {
  // Compared byte for byte with what the test wrote. It must hold no comma, because
  // asked_scenarios splits there and could never produce such a name.
  std::string_view name;
  std::string_view plays;  // what the stand-in then does, for the reader of a test
};

// Every scenario a test can ask for. Scenarios that change the same behaviour are not meant to
// be combined.
constexpr Scenario SCENARIOS[] = {
    {"no-runtime", "GetAvailableCoreWebView2BrowserVersionString finds no installed runtime"},
    {"options-mismatch-once",
     "the first environment creation completes with HRESULT_FROM_WIN32(ERROR_INVALID_STATE), as "
     "when a running instance on the same user data folder has other environment options (a "
     "previous run of another version still closing); the next ones succeed"},
    {"options-mismatch", "every environment creation completes with that error"},
    {"permission-requests",
     "after the main web view's first navigation: PermissionRequested from the ERP's origin and "
     "from https://fremd.example (a frame of it) for the camera, the microphone, reading the "
     "clipboard, notifications and geolocation, each IsUserInitiated"},
    {"idle",
     "the main web view plays no page calls and closes no window: the test drives the shell"},
    {"browser-process-failed",
     "after the main web view's first navigation: the browser process exits: ProcessFailed "
     "(BROWSER_PROCESS_EXITED, reason UNEXPECTED) on every web view of that environment, which are "
     "closed from then on (calls fail with ERROR_INVALID_STATE, and so does creating a controller "
     "from that environment)"},
    {"render-process-failed",
     "after the main web view's first navigation: ProcessFailed, RENDER_PROCESS_EXITED (reason "
     "CRASHED); the page is gone, the web view stays usable (Reload, Navigate)"},
    {"render-process-unresponsive",
     "after the main web view's first navigation: ProcessFailed, RENDER_PROCESS_UNRESPONSIVE "
     "(reason UNRESPONSIVE); the page and the web view stay"},
    {"navigation-failed",
     "the main web view's first navigation reaches no server: IsSuccess FALSE, "
     "HOST_NAME_NOT_RESOLVED, HttpStatusCode 0"},
    {"erp-not-found",
     "every load of the ERP's origin is answered 404 with the server's page: it commits, then "
     "IsSuccess FALSE, UNKNOWN, HttpStatusCode 404"},
    {"erp-server-error", "the same with the server's 500 page: HttpStatusCode 500"},
    {"erp-login-prompt",
     "every load of the ERP's origin asks for a login: VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, "
     "HttpStatusCode 401"},
    {"erp-proxy-login",
     "every load of the ERP's origin meets a proxy that asks for a login: "
     "VALID_PROXY_AUTHENTICATION_REQUIRED, HttpStatusCode 407"},
    {"erp-stopped",
     "every page of the ERP's origin runs window.stop(): it commits, then IsSuccess FALSE, "
     "CONNECTION_ABORTED, HttpStatusCode 200"},
    {"erp-certificate-expired",
     "every load of the ERP's origin fails on the server's certificate: CERTIFICATE_EXPIRED, "
     "HttpStatusCode 0"},
    {"foreign-top-page",
     "after the main web view's first navigation: the page navigates the top-level document to "
     "https://fremd.example/anmelden, which commits (NavigationStarting, then ContentLoading)"},
    {"download-link",
     "after the main web view's first navigation the person clicks the ERP's export link "
     "(/erp/export/rezepte): that navigation, and every later one to it, commits nothing, "
     "completes with IsSuccess FALSE (CONNECTION_ABORTED, HttpStatusCode 200) and is followed by "
     "DownloadStarting (rezepte.csv)"},
    {"erp-cannot-connect", "every load of the ERP's origin fails: CANNOT_CONNECT"},
    {"erp-host-name-not-resolved", "every load of the ERP's origin fails: HOST_NAME_NOT_RESOLVED"},
    {"erp-timeout", "every load of the ERP's origin fails: TIMEOUT"},
    {"erp-disconnected", "every load of the ERP's origin fails: DISCONNECTED"},
    {"erp-operation-canceled", "every load of the ERP's origin fails: OPERATION_CANCELED"},
    {"erp-unreachable-twice",
     "the first two loads of the ERP's origin fail with CANNOT_CONNECT, the third succeeds"},
    {"new-window-requested",
     "after the main web view's first navigation: NewWindowRequested for a click on a link to "
     "https://example.org/neues-fenster"},
    {"new-window-erp-click",
     "NewWindowRequested for a click on an ERP link (/erp/rezept/42), from the ERP page"},
    {"new-window-erp-blank-script",
     "NewWindowRequested for about:blank named \"etikett\", opened by the ERP page's script "
     "without a gesture, with a position (120, 80) and a size (400 x 300)"},
    {"new-window-erp-blob",
     "NewWindowRequested for a blob: URL of the ERP's origin, from a click on the ERP page"},
    {"new-window-foreign-blank",
     "NewWindowRequested for about:blank from a frame of https://fremd.example, without a "
     "gesture"},
    {"new-window-foreign-blob",
     "NewWindowRequested for a blob: URL of https://fremd.example from its frame"},
    {"new-window-foreign-script",
     "NewWindowRequested for https://fremd.example/popup, opened by that frame's script without a "
     "gesture"},
    {"new-window-non-web",
     "NewWindowRequested for file:///C:/Windows/win.ini from a click on the ERP page"},
    {"new-window-erp-blank-eleven",
     "NewWindowRequested for about:blank eleven times, opened by the ERP page's script without "
     "a gesture"},
    {"new-window-foreign-click-over-opener",
     "NewWindowRequested for https://fremd.example/popup from a click in that frame, asking for "
     "the main window's place and size"},
    {"download-erp-export",
     "DownloadStarting for an export of the ERP (rezepte.csv); after the decision the file is "
     "written at ResultFilePath, then StateChanged: COMPLETED"},
    {"download-foreign", "DownloadStarting for https://fremd.example/werbung/setup (setup.exe)"},
    {"download-hostile-name",
     "DownloadStarting for an ERP export whose Content-Disposition names ..\\x.exe"},
    {"download-control-characters",
     "DownloadStarting for an ERP export whose Content-Disposition name holds control "
     "characters"},
    {"download-failed",
     "DownloadStarting for an ERP export that breaks off: StateChanged: INTERRUPTED, "
     "NETWORK_FAILED, no file"},
    {"download-script-without-extension",
     "DownloadStarting for an ERP export named Rechnung (no extension) that holds a shell "
     "script (#!)"},
    {"download-program-hidden-name",
     "DownloadStarting for an ERP export named Rechnung.exe and a word joiner (U+2060) that "
     "holds a program (MZ)"},
    {"download-resumed",
     "DownloadStarting for an ERP export (rezepte) that is interrupted (FILE_HASH_MISMATCH, "
     "CanResume TRUE) and resumes by itself 1.5 s later: IN_PROGRESS, then COMPLETED; 0.5 s after "
     "the first, a second download of the same export, which completes at once"},
    {"zoom-keys",
     "AcceleratorKeyPressed (KEY_DOWN, Ctrl held) for VK_OEM_PLUS, VK_ADD, VK_OEM_MINUS, "
     "VK_SUBTRACT, '0', VK_NUMPAD0, one after another; a key no handler takes goes to the "
     "runtime's own zoom while IsZoomControlEnabled is on, else to the page"},
    {"browser-keys",
     "AcceleratorKeyPressed for the browser's keys, one after another: Ctrl+F, F3, Shift+F3, "
     "Alt+Left, Alt+Right (SYSTEM_KEY_DOWN), VK_BROWSER_BACK, VK_BROWSER_FORWARD, Ctrl+R, "
     "Ctrl+F5, Shift+F5, Ctrl+Shift+R, F5; a key no handler takes goes to the runtime's own find "
     "bar, reload or history while AreBrowserAcceleratorKeysEnabled (or the event's "
     "IsBrowserAcceleratorKeyEnabled) is on, else to the page"},
    {"browser-keys-on-own-page",
     "the same keys, of the reload keys F5 alone, once the main web view is navigated to an "
     "address outside the ERP's origin (the shell's own page)"},
    {"zoom-by-the-user",
     "the person zooms with Ctrl and the wheel to 1.25: ZoomFactorChanged, unless "
     "IsZoomControlEnabled is off"},
    {"before-source-kinds",
     "a runtime older than 1.0.2365.46: no ICoreWebView2_22, no source kinds on a request's "
     "arguments"},
    {"script-registration-failed",
     "the completion of the main web view's first AddScriptToExecuteOnDocumentCreated carries "
     "E_FAIL; every window is closed once the message box has come and gone"},
    {"controller-options-mismatch",
     "the main window's CreateCoreWebView2ControllerWithOptions returns "
     "HRESULT_FROM_WIN32(ERROR_INVALID_STATE) at once (options unlike those of a running "
     "instance); every window is closed once the message box has come and gone"},
    {"controller-creation-failed",
     "the main window's controller creation completes with E_FAIL and no controller; every "
     "window is closed once the message box has come and gone"},
    {"local-content-calls",
     "instead of the page calls: internal_toggle_devtools over the \"ipc\" host, from the ERP "
     "page and then from the shell's own local content (Origin http://tarmel.localhost)"},
    {"opener-calls",
     "instead of the page calls: the ERP page calls plugin:opener|open_url over the \"ipc\" host "
     "with a file: URL (outside the opener's scope), with an https address, as the link-click "
     "script does for a \"_blank\" link to an ERP page, and with a mailto: address whose attach "
     "and Attachment fields name files; then it opens two more windows, and the ERP's service "
     "worker calls plugin:opener|open_url"},
    {"requests",
     "instead of the page calls: the request scenario (preflight, calls of the page, a frame and "
     "a dedicated worker without Origin, two more windows, calls of a service and a shared "
     "worker, a call without body stream, a body over the cap, requests of frames, workers and "
     "look-alike hosts, a message of the previous document), one step after another"},
    {"day-cycles",
     "instead of the page calls: 200 cycles of a counter day, each once the one before settled: "
     "a receipt opened in a window of its own from a click on the ERP page and closed by the "
     "person; every 4th cycle a private window opened, opened again under its label and closed, "
     "and an ERP export saved; every 20th the browser process exits; the objects alive and the "
     "windows recorded after each cycle, then \"day_done\""},
    {"unanswerable-requests",
     "instead of the page calls: ERP page calls over the \"ipc\" host while GetDeferral fails "
     "(E_FAIL), and while the first CreateWebResourceResponse fails (E_OUTOFMEMORY)"},
};

// Gives the names in the order they were written, repeats included, or an empty list when neither
// variable is set. Names are not trimmed: "idle, zoom-keys" yields "idle" and " zoom-keys" with
// its leading blank, which known does not find.
std::vector<std::string> asked_scenarios() {
  const char* value = std::getenv("STAND_IN_SCENARIO");
  // STAND_IN_MODE counts only when STAND_IN_SCENARIO is absent; the two lists are never merged.
  if (!value) value = std::getenv("STAND_IN_MODE");
  std::vector<std::string> names;
  if (!value) return names;
  // Copied, so that the split works on text of its own instead of the environment's storage.
  std::string text = value;
  std::size_t start = 0;
  // For "idle,,zoom-keys" (15 characters) the first pass takes the four characters before position
  // 4, the second finds a comma at its own start, 5, and adds nothing, and the third starts at 6,
  // finds no comma and takes nine characters. start then becomes 16, past the size, and the loop
  // ends. A trailing comma leaves start equal to the size, which gives one more pass that adds
  // nothing.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    // The last name has no comma after it, so the end of the text closes it. Left at npos, comma +
    // 1 would wrap to 0 and the loop would start over.
    if (comma == std::string::npos) comma = text.size();
    // Skips the empty pieces that doubled, leading or trailing commas leave; check_scenarios would
    // take an empty name for an unknown one and abort.
    if (comma > start) names.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

// A linear scan is enough, since check_scenarios asks once per name and does so on its first call
// alone.
bool known(std::string_view name) {
  for (const Scenario& scenario : SCENARIOS)
    if (scenario.name == name) return true;
  return false;
}

}  // namespace

// The environment is read and split again each time, with nothing cached, so the answer follows
// the variable as getenv sees it at that moment. The name is not held against SCENARIOS here: a
// misspelt one in a caller is merely inactive, whereas a misspelt one in the environment is caught
// by check_scenarios. With "idle,zoom-keys" asked for, both names are true and "zoom" is false.
bool scenario_active(std::string_view name) {
  for (const std::string& asked : asked_scenarios())
    if (asked == name) return true;
  return false;
}

// Validates and records the asked names on its first call; later calls return at once, so the
// names are not logged again. For "idle,zoom-keys" the line is
// {"event":"scenarios","names":["idle","zoom-keys"]}, and with no scenario asked for the list is
// [].
void check_scenarios() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  std::string list = "[";
  for (const std::string& name : asked_scenarios()) {
    // An unknown name stops the run, because a typo would otherwise leave the scenario inactive
    // and the test would examine something it had not asked for. The first unknown name ends the
    // loop, so later ones go unreported.
    if (!known(name)) {
      // Written before the abort, and record closes the log before it returns, so the reason is in
      // the file when the process dies. Without STAND_IN_LOG nothing is written and the abort is
      // the one sign.
      record("unknown_scenario", {{"name", json_text(name)}});
      std::abort();
    }
    // The list starts as "[", so a size above 1 means a name is already in it and a comma is due.
    if (list.size() > 1) list += ",";
    list += json_text(name);
  }
  // The closing bracket makes the value complete JSON, as record inserts field values without
  // quoting or escaping them.
  record("scenarios", {{"names", list + "]"}});
}

}  // namespace stand_in
