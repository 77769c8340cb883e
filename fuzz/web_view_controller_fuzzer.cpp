// Fuzzes a web view's controller with a sequence of engine events chosen by the input: the
// shell's loads, navigations of pages and frames, commits, failed loads, lost processes at
// advancing times, retries, new-window requests held and judged, pop-ups closing, posted
// messages and the answers to the document id reads, downloads, zoom and page keys, and the
// window's closing. The back end is the recording driver of the controller's unit tests; the
// fuzzer plays the engine on it: it asks about each load the shell makes, and commits only a
// navigation the controller let start.
//
// After every event:
// - nothing reaches the page bridge's protocol; the shell's own pages are reached only by the
//   top frame, at exactly the address of the shell's latest load, and that pass is used at most
//   once; the shell's own load always passes;
// - the controller never loads an address of the bridge's protocol;
// - each document, and each lost process, has a generation of its own, higher than the last;
// - a message is heard at most once, in the order posted, credited with the id that its own
//   document gave, or with none; the id is read once at a time, and once every read is
//   answered no message is left waiting;
// - at most MAX_OPEN_POPUPS_PER_OPENER pop-ups are open or held, and one more is always
//   admitted below that;
// - a lost page is reloaded at most CRASH_LOOP_CRASHES - 1 times within CRASH_LOOP_PERIOD;
// - retrying and watching the network go together, and end with any other page and with the
//   window; a closed window's controller asks nothing more of its back end.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/page_text_checks.h"
#include "platform/protocol_urls.h"
#include "platform/web_view/page_recovery.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/protocol_origin.h"
#include "platform/web_view/web_view_controller.h"
#include "platform/web_view/zoom_steps.h"
#include "support/url/url.h"
#include "tests/support/recording_web_view_driver.h"

namespace {

using tarmel::fuzz::check;
using tarmel::fuzz::printable;
using tarmel::testing::RecordingDriver;
using tarmel::testing::RecordingHooks;
namespace platform = tarmel::platform;

constexpr char ERP[] = "http://erp.example";
const std::string ASSETS = platform::protocol_base_url(platform::ASSET_PROTOCOL);
const std::string IPC = platform::protocol_base_url(platform::IPC_PROTOCOL);

const std::vector<std::string>& addresses() {
  static const std::vector<std::string> list = {
      std::string(ERP) + "/kunden",
      std::string(ERP) + "/erp/beleg/4711",
      "https://fremd.example/x",
      "https://sso.example:8443/login",
      "about:blank",
      "",
      "blob:http://erp.example/5f0c",
      "data:text/html,<p>x</p>",
      ASSETS,
      ASSETS + "index.html",
      ASSETS + std::string(platform::CRASHED_PAGE) + "?adresse=http%3A%2F%2Ferp.example%2Fkunden",
      ASSETS + std::string(platform::UNREACHABLE_PAGE) + "?adresse=x",
      IPC + "invoke",
      "IPC://localhost/x",
      "TARMEL://localhost/",
      "ipc://evil.example/x",
      "tarmel://localhost:3000/",
      "http://ipc.localhost/x",
  };
  return list;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The scheme of a parsed address; empty for one that does not parse.
std::string scheme_of(const std::string& address) {
  const auto parsed = tarmel::url::parse(address);
  return parsed ? std::string(parsed->scheme()) : std::string();
}

// Where each protocol is a scheme of its own, every address of that scheme reaches it.
bool reaches(const std::string& address, std::string_view protocol) {
  if (!platform::PROTOCOL_URL_PREFIX.empty()) return false;
  return scheme_of(address) == protocol;
}

// The ends of the zoom ladder: where zooming out, or in, stays.
double ladder_end(double (*step)(double)) {
  double level = platform::DEFAULT_ZOOM;
  while (step(level) != level) level = step(level);
  return level;
}
double lowest_zoom() {
  static const double lowest = ladder_end(platform::zoom_out);
  return lowest;
}
double highest_zoom() {
  static const double highest = ladder_end(platform::zoom_in);
  return highest;
}

// What the fuzzer, as engine and back end, knows of the web view.
struct Engine {
  explicit Engine(platform::WebViewRole role)
      : role(role), controller({"main", "main"}, &hooks.hooks, ERP, &driver, role) {}

  RecordingHooks hooks;
  RecordingDriver driver;
  platform::WebViewRole role;
  platform::WebViewController controller;

  bool closed = false;
  // The shell's latest load, until its navigation has reached one of the shell's pages.
  std::optional<std::string> pass;
  // A load the shell asked for that the engine has not yet asked about.
  std::optional<std::string> pending_load;
  // A top-level navigation the controller let start, not yet committed.
  std::optional<std::string> pending_commit;
  bool retry_timer = false;
  bool watching_network = false;
  std::optional<std::uint64_t> pending_read;
  std::map<std::uint64_t, std::string> ids_given;  // the id each generation's document gave
  std::size_t popups = 0;                          // open or held
  std::vector<platform::NewWindowRequest> held;
  std::uint64_t last_generation = 0;
  platform::RecoveryClock::time_point now{};
  std::deque<platform::RecoveryClock::time_point> reloads;  // after a lost process
  // The messages posted, in order, and how many of them were heard or dropped with the window.
  std::vector<std::string> posted;
  std::size_t settled = 0;

  // Reads what the controller asked of the driver during one event.
  void take_calls(bool lost_process) {
    for (const std::string& call : driver.take()) {
      const auto detail = [&] { return printable(call); };
      const bool loads = starts_with(call, "load ") || starts_with(call, "recreate ");
      check(!closed || !(loads || starts_with(call, "retry in") || call == "watch network" ||
                         starts_with(call, "read id") || starts_with(call, "notice ")),
            "a closed window's controller asks nothing more", detail);
      if (loads) {
        const std::string url = call.substr(call.find(' ') + 1);
        check(!reaches(url, platform::IPC_PROTOCOL) &&
                  platform::own_protocol_of(url) != platform::IPC_PROTOCOL,
              "the controller never loads the bridge's protocol", detail);
        pass = url;
        pending_load = url;
        pending_commit.reset();
        if (starts_with(call, "recreate ")) driver.shown.clear();
        if (lost_process && !starts_with(url, ASSETS + std::string(platform::CRASHED_PAGE))) {
          while (!reloads.empty() && now - reloads.front() >= platform::CRASH_LOOP_PERIOD)
            reloads.pop_front();
          reloads.push_back(now);
          check(reloads.size() < platform::CRASH_LOOP_CRASHES,
                "a crashing page is reloaded only so often", detail);
        }
      } else if (starts_with(call, "retry in ")) {
        check(call == "retry in " + std::to_string(platform::ERP_RETRY_INTERVAL.count()),
              "the retry timer runs for the retry interval", detail);
        retry_timer = true;
      } else if (call == "no retry") {
        retry_timer = false;
      } else if (call == "watch network" || call == "ignore network") {
        watching_network = call == "watch network";
      } else if (starts_with(call, "read id ")) {
        check(role.reads_document_ids, "only a web view that reads ids is asked to", detail);
        check(!pending_read, "one id read at a time", detail);
        pending_read = std::stoull(call.substr(8));
      } else if (starts_with(call, "notice ")) {
        check(tarmel::fuzz::is_utf8(call), "a download notice is UTF-8", detail);
      } else if (starts_with(call, "zoom ")) {
        // The driver writes the level with six decimals.
        const double level = std::stod(call.substr(5));
        check(level >= lowest_zoom() - 1e-6 && level <= highest_zoom() + 1e-6,
              "the zoom stays on the ladder", detail);
      }
    }
  }

  // A navigation the engine asks about; the controller's answer is checked against the guard.
  bool navigation(const std::string& url, bool top_frame, bool gesture) {
    const bool allowed = controller.navigation_may_start({url, top_frame, gesture});
    const auto detail = [&] {
      return printable(url) + (top_frame ? " (top)" : " (frame)") +
             (allowed ? " allowed" : " refused") + ", pass " + (pass ? printable(*pass) : "none");
    };
    if (reaches(url, platform::IPC_PROTOCOL)) {
      check(!allowed, "nothing reaches the bridge's protocol", detail);
    } else if (reaches(url, platform::ASSET_PROTOCOL)) {
      const bool own = top_frame && pass == url;
      check(allowed == own,
            "the shell's pages are reached by the top frame at the shell's latest load only",
            detail);
      if (allowed) {
        // The engine's navigation for the shell's load, however it was asked for.
        pass.reset();
        pending_load.reset();
      }
    } else if (scheme_of(url) != "") {
      check(allowed, "every other address may be navigated to", detail);
    }
    return allowed;
  }

  void commit(const std::string& url) {
    driver.shown = url;
    const std::size_t generations = hooks.committed.size();
    controller.document_committed(url);
    check(hooks.committed.size() == generations + (closed ? 0 : 1),
          "each document of an open window has a generation of its own", printable(url));
    take_calls(false);
    if (!platform::is_unreachable_page(url) && !closed) {
      check(!retry_timer && !watching_network, "retrying ends with any other page", printable(url));
    }
  }

  void check_state() {
    check(retry_timer == watching_network, "retrying and watching the network go together");
    if (closed) {
      check(!retry_timer && !watching_network, "a closed window neither retries nor watches");
      check(controller.context().window_label.empty(), "a closed web view has no labels");
    }
    for (; committed_checked < hooks.committed.size(); ++committed_checked) {
      const std::uint64_t generation = hooks.committed[committed_checked];
      check(!closed_before, "a closed web view reports no document");
      check(generation > last_generation, "each document has a generation above the last",
            std::to_string(generation) + " after " + std::to_string(last_generation));
      last_generation = generation;
    }
    if (!closed) {
      check(controller.context().document_generation == last_generation,
            "the web view names its latest generation");
    }
    closed_before = closed;
    check(popups <= platform::MAX_OPEN_POPUPS_PER_OPENER, "pop-ups stay within the cap");
    check_messages();
  }

  // Every message heard is the next posted one, credited with its own document's id or none.
  void check_messages() {
    while (hooks.messages.size() > heard_checked) {
      const tarmel::testing::HeardMessage& heard = hooks.messages[heard_checked++];
      const auto detail = [&] {
        return printable(heard.text) + " of generation " + std::to_string(heard.generation);
      };
      check(settled < posted.size() && heard.text == posted[settled],
            "messages are heard once each, in the order posted", detail);
      ++settled;
      if (!role.reads_document_ids) {
        check(!heard.shown_document_id, "where the engine tells documents apart, no id", detail);
        continue;
      }
      check(heard.shown_document_id.has_value(), "a message is heard with the shown id", detail);
      if (!heard.shown_document_id->empty()) {
        const auto given = ids_given.find(heard.generation);
        check(given != ids_given.end() && given->second == *heard.shown_document_id,
              "a message is credited only with the id its own document gave", detail);
      }
    }
  }

  std::size_t heard_checked = 0;
  std::size_t committed_checked = 0;
  bool closed_before = false;
};

std::string address_from(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    // The engine's form of an address of the input's own.
    const auto parsed = tarmel::url::parse(in.ConsumeRandomLengthString(64));
    return parsed ? parsed->href() : std::string("about:blank");
  }
  const auto& list = addresses();
  return list[in.ConsumeIntegralInRange<std::size_t>(0, list.size() - 1)];
}

std::string hex_id(FuzzedDataProvider& in) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string id;
  for (auto n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
    id += DIGITS[in.ConsumeIntegralInRange(0, 15)];
  return id;
}

enum class Event {
  ShellLoad,
  PageNavigation,
  EngineTakesLoad,
  Commit,
  BlankCommit,
  LoadFailed,
  ProcessGone,
  ReturnToStart,
  RetryDue,
  NetworkBack,
  NewWindow,
  HoldPopup,
  JudgeHeld,
  PopupClosed,
  InheritOrigin,
  Permission,
  Download,
  Post,
  AnswerRead,
  DownloadEnded,
  Zoom,
  PageKey,
  Close,
  Count,
};

void play(Engine& e, FuzzedDataProvider& in) {
  const auto event =
      static_cast<Event>(in.ConsumeIntegralInRange(0, static_cast<int>(Event::Count) - 1));
  bool lost_process = false;
  switch (event) {
    case Event::ShellLoad: {
      // The shell loads only the ERP's pages and its own.
      const std::string url = in.ConsumeBool() ? std::string(ERP) + "/kunden" : ASSETS;
      e.controller.load_own(url);
      break;
    }
    case Event::PageNavigation: {
      const std::string url = address_from(in);
      const bool top = in.ConsumeBool();
      if (e.navigation(url, top, in.ConsumeBool()) && top) e.pending_commit = url;
      break;
    }
    case Event::EngineTakesLoad:
      if (e.pending_load) {
        const std::string url = *std::exchange(e.pending_load, std::nullopt);
        const bool passes = e.pass == url;
        const bool allowed = e.navigation(url, true, false);
        check(allowed || !passes, "the shell's own load passes", printable(url));
        if (allowed) e.pending_commit = url;
      }
      break;
    case Event::Commit:
      if (e.pending_commit) e.commit(*std::exchange(e.pending_commit, std::nullopt));
      break;
    case Event::BlankCommit:
      e.commit("about:blank");
      break;
    case Event::LoadFailed: {
      // The navigation under way, or another address. Every event reads the same input
      // whatever the state, so that a seed written from a unit test's steps replays them.
      std::string url = address_from(in);
      if (in.ConsumeBool() && e.pending_commit) url = *e.pending_commit;
      const auto kind = static_cast<platform::LoadFailureKind>(
          in.ConsumeIntegralInRange(0, static_cast<int>(platform::LoadFailureKind::OtherFailure)));
      e.pending_commit.reset();
      e.controller.load_failed(url, {kind, in.ConsumeRandomLengthString(16)});
      break;
    }
    case Event::ProcessGone: {
      e.now += std::chrono::seconds(in.ConsumeIntegralInRange(0, 90));
      const auto how = static_cast<platform::ProcessGone>(in.ConsumeIntegralInRange(0, 3));
      if (how == platform::ProcessGone::BrowserProcessGone) e.driver.shown.clear();
      e.pending_commit.reset();
      e.pending_load.reset();
      const std::size_t generations = e.hooks.committed.size();
      e.controller.process_gone(how, e.now);
      // Whatever the old document still sends is not its call.
      check(e.hooks.committed.size() == generations + (e.closed ? 0 : 1),
            "a lost process ends the document's generation");
      lost_process = true;
      break;
    }
    case Event::ReturnToStart:
      e.controller.return_to_start();
      break;
    case Event::RetryDue:
      if (e.retry_timer) {
        e.retry_timer = false;  // the timer fires once
        e.controller.retry_due();
      }
      break;
    case Event::NetworkBack:
      if (e.watching_network) e.controller.network_available();
      break;
    case Event::NewWindow: {
      platform::NewWindowRequest request{address_from(in), address_from(in), in.ConsumeBool(),
                                         std::nullopt};
      if (in.ConsumeBool()) request.opener_origin = in.ConsumeBool() ? ERP : "null";
      const bool room = !e.closed && e.popups < platform::MAX_OPEN_POPUPS_PER_OPENER;
      const platform::NewWindowAnswer answer = e.controller.new_window_requested(request);
      const auto detail = [&] {
        return printable(request.url) + " from " + printable(request.opener_url);
      };
      check(!answer.open || room, "no pop-up opens beyond the cap", detail);
      if (answer.open) {
        ++e.popups;
        check(answer.origin != platform::OPAQUE_ORIGIN && !answer.origin.empty(),
              "an opened pop-up's document has an origin", detail);
        check(platform::is_blank_document(request.url) || scheme_of(request.url) == "http" ||
                  scheme_of(request.url) == "https" || scheme_of(request.url) == "blob",
              "a pop-up shows a web page, a blank document or a blob", detail);
      }
      break;
    }
    case Event::HoldPopup: {
      platform::NewWindowRequest request{address_from(in), address_from(in), in.ConsumeBool(),
                                         std::nullopt};
      const bool room = !e.closed && e.popups < platform::MAX_OPEN_POPUPS_PER_OPENER;
      const bool held = e.controller.popup_may_be_held();
      check(held == room, "a pop-up is held exactly while there is room below the cap",
            std::to_string(e.popups) + " open");
      if (held) {
        ++e.popups;
        e.held.push_back(std::move(request));
      }
      break;
    }
    case Event::JudgeHeld:
      if (!e.held.empty()) {
        const platform::NewWindowRequest request = e.held.back();
        e.held.pop_back();
        if (!e.controller.held_popup_judged(request).open) --e.popups;
      }
      break;
    case Event::PopupClosed:
      // Only a pop-up that was opened, and is not held, closes.
      if (e.popups > e.held.size()) {
        --e.popups;
        e.controller.popup_closed();
      }
      break;
    case Event::InheritOrigin:
      e.controller.inherit_origin(in.ConsumeBool() ? ERP : "https://fremd.example");
      break;
    case Event::Permission: {
      std::optional<std::string> frame;
      if (in.ConsumeBool()) frame = in.ConsumeBool() ? ERP : "https://fremd.example";
      platform::PagePermissions permissions;
      for (const platform::PagePermission one : platform::ALL_PAGE_PERMISSIONS)
        if (in.ConsumeBool()) permissions.add(one);
      e.controller.permission_may_be_asked(frame, permissions);
      break;
    }
    case Event::Download:
      e.controller.download_may_start(address_from(in));
      break;
    case Event::Post: {
      std::string text = "m" + std::to_string(e.posted.size());
      platform::PostingDocument document{address_from(in), in.ConsumeBool(), in.ConsumeBool()};
      // Heard only while the window is open.
      if (!e.closed) e.posted.push_back(text);
      e.controller.posted_message(std::move(document), std::move(text));
      break;
    }
    case Event::AnswerRead:
      if (const std::string id = hex_id(in); e.pending_read) {
        const std::uint64_t generation = *std::exchange(e.pending_read, std::nullopt);
        if (generation == e.controller.context().document_generation && !e.closed)
          e.ids_given[generation] = id;
        e.controller.document_id_read(generation, id);
      }
      break;
    case Event::DownloadEnded: {
      platform::DownloadEnd end;
      end.file_name = in.ConsumeRandomLengthString(32);
      if (in.ConsumeBool()) end.failure = "x";
      e.controller.download_ended(end);
      break;
    }
    case Event::Zoom:
      if (in.ConsumeBool())
        e.controller.zoom_key(static_cast<platform::ZoomKey>(in.ConsumeIntegralInRange(0, 2)));
      else
        e.controller.zoom_notches(in.ConsumeIntegralInRange(-12, 12));
      break;
    case Event::PageKey:
      e.controller.page_key(static_cast<platform::PageKeyAction>(
          in.ConsumeIntegralInRange(0, static_cast<int>(platform::PageKeyAction::Forward))));
      break;
    case Event::Close:
      if (!e.closed) {
        e.controller.closed();
        e.closed = true;
        // What was still waiting goes with the window.
        e.posted.resize(e.settled);
      }
      break;
    case Event::Count:
      break;
  }
  e.take_calls(lost_process);
  e.check_state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  platform::WebViewRole role;
  role.popup = in.ConsumeBool();
  role.reads_document_ids = in.ConsumeBool();
  role.engine_answers_browser_keys = in.ConsumeBool();
  Engine e(role);
  if (role.reads_document_ids) e.hooks.hooks.document_id_script = "window.__id";
  for (int steps = 0; steps < 256 && in.remaining_bytes() > 0; ++steps) play(e, in);

  // Every read answered, no message is left waiting.
  for (int answers = 0; answers < 8 && e.pending_read; ++answers) {
    const std::uint64_t generation = *std::exchange(e.pending_read, std::nullopt);
    e.controller.document_id_read(generation, "");
    e.take_calls(false);
    e.check_state();
  }
  check(!e.pending_read, "the reads come to an end");
  check(e.settled == e.posted.size(), "once every read is answered, no message waits",
        [&] { return std::to_string(e.posted.size() - e.settled) + " waiting"; });
  return 0;
}
