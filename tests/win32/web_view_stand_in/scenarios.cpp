#include "scenarios.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "recording.h"

namespace stand_in {
namespace {

struct Scenario {
  std::string_view name;
  std::string_view plays;  // what the stand-in then does, for the reader of a test
};

// Every scenario a test can ask for. Scenarios that change the same behaviour are not meant to
// be combined.
constexpr Scenario SCENARIOS[] = {
    {"no-runtime", "GetAvailableCoreWebView2BrowserVersionString finds no installed runtime"},
    {"profile-folder-held-once",
     "the first environment creation completes with HRESULT_FROM_WIN32(ERROR_INVALID_STATE), as "
     "when the user data folder is still in use by another environment's browser process; the "
     "next ones succeed"},
    {"profile-folder-held", "every environment creation completes with that error"},
    {"idle",
     "the main web view plays no page calls and closes no window: the test drives the shell"},
    {"browser-process-failed",
     "after the main web view's first navigation: ProcessFailed, BROWSER_PROCESS_EXITED"},
    {"render-process-failed",
     "after the main web view's first navigation: ProcessFailed, RENDER_PROCESS_EXITED"},
    {"navigation-failed",
     "the main web view's first navigation completes with IsSuccess FALSE, CONNECTION_ABORTED"},
    {"new-window-requested",
     "after the main web view's first navigation: NewWindowRequested for a page's window.open"},
    {"before-source-kinds",
     "a runtime older than 1.0.2365.46: no ICoreWebView2_22, no source kinds on a request's "
     "arguments"},
    {"script-registration-failed",
     "the completion of the main web view's first AddScriptToExecuteOnDocumentCreated carries "
     "E_FAIL; every window is closed once the message box has come and gone"},
    {"controller-creation-failed",
     "the main window's controller creation completes with E_FAIL and no controller; every "
     "window is closed once the message box has come and gone"},
    {"local-content-calls",
     "instead of the page calls: internal_toggle_devtools over the \"ipc\" host, from the ERP "
     "page and then from the shell's own local content (Origin http://tarmel.localhost)"},
    {"opener-calls",
     "instead of the page calls: the ERP page calls plugin:opener|open_url over the \"ipc\" host "
     "with a file: URL (outside the opener's scope), with an https address, and as the link-click "
     "script does for a \"_blank\" link to an ERP page"},
    {"requests",
     "instead of the page calls: the request scenario (preflight, calls without Origin or body "
     "stream, a body over the cap, requests of frames, workers and look-alike hosts, a message "
     "of the previous document), one step after another"},
};

std::vector<std::string> asked_scenarios() {
  const char* value = std::getenv("STAND_IN_SCENARIO");
  if (!value) value = std::getenv("STAND_IN_MODE");
  std::vector<std::string> names;
  if (!value) return names;
  std::string text = value;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) names.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

bool known(std::string_view name) {
  for (const Scenario& scenario : SCENARIOS)
    if (scenario.name == name) return true;
  return false;
}

}  // namespace

bool scenario_active(std::string_view name) {
  for (const std::string& asked : asked_scenarios())
    if (asked == name) return true;
  return false;
}

void check_scenarios() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  std::string list = "[";
  for (const std::string& name : asked_scenarios()) {
    if (!known(name)) {
      record("unknown_scenario", {{"name", json_text(name)}});
      std::abort();
    }
    if (list.size() > 1) list += ",";
    list += json_text(name);
  }
  record("scenarios", {{"names", list + "]"}});
}

}  // namespace stand_in
