#include "platform/web_view/web_view_controller.h"

#include <cstdio>
#include <utility>

#include "platform/protocol_urls.h"
#include "platform/web_view/display_text.h"
#include "platform/web_view/download_file_name.h"
#include "platform/web_view/download_opening.h"
#include "platform/web_view/download_start.h"
#include "platform/web_view/popup_admission.h"
#include "platform/web_view/popup_window.h"
#include "platform/web_view/protocol_origin.h"
#include "platform/web_view/zoom_steps.h"

namespace tarmel::platform {
namespace {

// How many navigations a web view remembers the gesture of: enough for a click's redirects and
// the downloads of a page that starts several at once, and a bound for a page that navigates
// without end.
constexpr std::size_t REMEMBERED_NAVIGATIONS = 32;

struct FailureText {
  DownloadFailure failure;
  std::string_view text;
};

constexpr FailureText DOWNLOAD_FAILURE_TEXTS[] = {
    {DownloadFailure::Network, "Die Verbindung zum Server wurde unterbrochen."},
    {DownloadFailure::CancelledByPerson, "Der Download wurde abgebrochen."},
    {DownloadFailure::Destination, "Die Datei konnte im Download-Ordner nicht angelegt werden."},
};
constexpr std::string_view OTHER_DOWNLOAD_FAILURE =
    "Die Datei konnte nicht vom Server geladen werden.";

// Document generations are numbered across all web views of the run, from 1.
std::uint64_t next_document_generation() {
  static std::uint64_t last = 0;
  return ++last;
}

// The scheme of `address` in lower case, as an engine reads it before anything else of the
// address; empty when it has none.
std::string scheme_of(std::string_view address) {
  std::string scheme;
  for (char c : address) {
    if (c == ':') return scheme;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool later = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (scheme.empty() || !later)) return {};
    scheme += static_cast<char>(letter && c < 'a' ? c - 'A' + 'a' : c);
  }
  return {};
}

// Whether a navigation to `address` reaches the handler of `protocol`. Where each protocol is a
// scheme of its own, every address of that scheme reaches it, whatever its host; where it is a
// host under http, only the exact origin does (any other is a remote address).
bool reaches_protocol(std::string_view address, std::string_view protocol) {
  if (PROTOCOL_URL_PREFIX.empty()) return scheme_of(address) == protocol;
  const auto own = own_protocol_of(address);
  return own && *own == protocol;
}

// Whether a page's new window may show `url`: only web pages open as windows of the shell.
ProcessEnd process_end(ProcessGone how) {
  switch (how) {
    case ProcessGone::RendererCrashed:
    case ProcessGone::BrowserProcessGone:
      return ProcessEnd::Crashed;
    case ProcessGone::RendererExceededMemory:
      return ProcessEnd::ExceededMemory;
    case ProcessGone::EndedByShell:
      break;
  }
  return ProcessEnd::EndedByShell;
}

}  // namespace

std::string download_failure_text(DownloadFailure failure) {
  for (const FailureText& entry : DOWNLOAD_FAILURE_TEXTS)
    if (entry.failure == failure) return std::string(entry.text);
  return std::string(OTHER_DOWNLOAD_FAILURE);
}

DownloadNoticeText download_notice_text(const DownloadEnd& end) {
  DownloadNoticeText notice;
  const std::string name = text_for_display(end.file_name);
  notice.failed = end.failure.has_value();
  notice.message = notice.failed ? name + " konnte nicht gespeichert werden. " + *end.failure
                                 : name + " gespeichert";
  // A program, script or launcher is not opened from the notice: opening it would run it.
  notice.offer_open =
      !notice.failed && may_open_download(end.file_name, end.executable, end.runnable_content);
  notice.offer_show_in_folder = !notice.failed;
  notice.file = end.path;
  notice.folder = end.folder;
  return notice;
}

std::string document_id_of_script_result(std::string_view result_json) {
  if (result_json.size() < 3 || result_json.front() != '"' || result_json.back() != '"') return {};
  std::string_view id = result_json.substr(1, result_json.size() - 2);
  if (id.find_first_not_of("0123456789abcdef") != std::string_view::npos) return {};
  return std::string(id);
}

struct WebViewController::State {
  struct NoteOfNavigation {
    std::string url;
    bool gesture = false;
  };
  // A posted message waiting for the id of the document shown in its generation.
  struct Waiting {
    WebViewContext context;  // as it stood when the message arrived
    PostingDocument document;
    std::string text;
  };

  WebViewContext context;
  const WebViewHooks* hooks;
  std::string erp_origin;
  WebViewDriver* driver;
  WebViewRole role;
  bool closed = false;

  // The address of a load that the shell asked for and the engine has not yet asked about.
  std::string own_load;
  // The window's start page: the first address the shell loaded in it, where the way back
  // from a foreign page leads.
  std::string start_url;
  std::deque<NoteOfNavigation> gestures;  // the latest REMEMBERED_NAVIGATIONS

  CrashLoopGuard crashes;
  std::string shown_url;  // the top-level document's address at its commit
  // The origin a blank document of this pop-up has from its opener; empty when none.
  std::string inherited_origin;
  std::string retry_url;  // the ERP address to try again; empty when none
  // The pop-ups that this web view's pages have open or held (popup_may_be_held).
  std::size_t open_popups = 0;

  std::uint64_t known_generation = 0;
  std::optional<std::string> known_id;  // the shown document's id in known_generation
  bool reading_id = false;
  std::deque<Waiting> waiting;

  bool recovers() const { return !role.popup && hooks && hooks->asset_request; }

  void load_own(const std::string& url) {
    own_load = url;
    if (start_url.empty()) start_url = url;
    driver->load(url);
  }

  void start_generation() {
    context.document_generation = next_document_generation();
    if (hooks && hooks->document_committed) hooks->document_committed(context);
  }

  void stop_retrying() {
    if (retry_url.empty()) return;
    retry_url.clear();
    driver->stop_retry_timer();
    driver->watch_network(false);
  }

  void retry() {
    if (retry_url.empty()) return;
    const std::string target = retry_url;
    stop_retrying();
    load_own(target);
  }

  // Hands on every waiting message whose generation's shown id is known; asks the shown
  // document for its id when the first waiting one belongs to the generation shown now.
  void deliver_waiting() {
    while (!waiting.empty()) {
      Waiting& next = waiting.front();
      const std::uint64_t generation = next.context.document_generation;
      if (generation == known_generation && known_id) {
        next.document.shown_document_id = *known_id;
      } else if (generation != context.document_generation || closed) {
        // Its document is gone: no shown document can be named for it.
        next.document.shown_document_id = std::string();
      } else {
        if (!reading_id) {
          reading_id = true;
          driver->read_document_id(generation);
        }
        return;
      }
      Waiting message = std::move(next);
      waiting.pop_front();
      if (hooks && hooks->posted_message)
        hooks->posted_message(message.context, message.document, std::move(message.text));
    }
  }
};

WebViewController::WebViewController(WebViewContext labels, const WebViewHooks* hooks,
                                     std::string erp_origin, WebViewDriver* driver,
                                     WebViewRole role)
    : state_(std::make_unique<State>()) {
  state_->context = std::move(labels);
  state_->hooks = hooks;
  state_->erp_origin = std::move(erp_origin);
  state_->driver = driver;
  state_->role = role;
}

WebViewController::~WebViewController() = default;

const WebViewContext& WebViewController::context() const { return state_->context; }

void WebViewController::load_own(const std::string& url) {
  if (state_->closed) return;
  state_->load_own(url);
}

// No frame goes to the page bridge's protocol: a document there would count as the shell's own
// content. The shell's own pages are reached only by the shell's own load of exactly that
// address, in the top-level frame: no page, frame or opener takes a window there, not even
// while the window shows one of them (an engine need not say who asked for a navigation, so
// "the shell's page asked" cannot be told from "a pop-up's opener.location").
bool WebViewController::navigation_may_start(const NavigationRequest& request) {
  State& s = *state_;
  s.gestures.push_back({request.url, request.person_gesture});
  if (s.gestures.size() > REMEMBERED_NAVIGATIONS) s.gestures.pop_front();
  bool allowed = true;
  if (reaches_protocol(request.url, IPC_PROTOCOL)) {
    allowed = false;
  } else if (reaches_protocol(request.url, ASSET_PROTOCOL)) {
    allowed = request.top_frame && !s.own_load.empty() && s.own_load == request.url;
    if (allowed) s.own_load.clear();
  }
  if (!allowed)
    std::fputs("tarmel: refused a page's navigation to one of the shell's own protocols\n", stderr);
  return allowed;
}

void WebViewController::document_committed(const std::string& url) {
  State& s = *state_;
  if (s.closed) return;
  s.shown_url = url;
  // A blank document after one with an address of its own came from that one, whose origin the
  // engine does not say: it counts as none.
  if (!is_blank_document(url)) s.inherited_origin.clear();
  s.start_generation();
  // Another page than the one about the unreachable ERP: nothing is to be tried again.
  if (!is_unreachable_page(url)) s.stop_retrying();
  // A window the shell keeps (not a page's pop-up, which is titled by its host) says whose page
  // it shows when that is not the ERP's. A blank document tells nothing and changes nothing.
  if (!s.role.popup && !is_blank_document(url)) {
    s.driver->show_foreign_page_notice(foreign_page_notice(document_origin(url, ""), s.erp_origin,
                                                           reaches_protocol(url, ASSET_PROTOCOL)));
  }
  s.deliver_waiting();
}

void WebViewController::return_to_start() {
  State& s = *state_;
  if (s.closed || s.start_url.empty()) return;
  s.load_own(s.start_url);
}

std::string WebViewController::fullscreen_notice() const {
  return fullscreen_notice_text(shown_origin());
}

bool WebViewController::load_failed(const std::string& url, const LoadFailure& failure) {
  State& s = *state_;
  if (s.closed || !s.hooks || !s.hooks->asset_request) return false;
  // A refused certificate: the page about it, in every window of the shell, and nothing is
  // tried again (only the person's own try after setting the computer's clock right).
  if (auto page = certificate_page_address(url, failure)) {
    s.stop_retrying();
    s.load_own(*page);
    return true;
  }
  if (!s.recovers()) return false;
  auto page = unreachable_page_address(s.erp_origin, url, failure);
  if (!page) return false;
  s.stop_retrying();
  s.retry_url = url;
  s.driver->start_retry_timer(ERP_RETRY_INTERVAL);
  s.driver->watch_network(true);
  s.load_own(*page);
  return true;
}

void WebViewController::process_gone(ProcessGone how, RecoveryClock::time_point now) {
  State& s = *state_;
  if (s.closed) return;
  // No document is shown any more; whatever the old one still sends is not its call.
  s.start_generation();
  s.deliver_waiting();
  if (!s.recovers()) return;
  std::string shown = s.driver->shown_url();
  if (shown.empty()) shown = s.shown_url;
  std::string target;
  switch (s.crashes.web_process_ended(process_end(how), now)) {
    case CrashLoopGuard::Action::None:
      return;
    case CrashLoopGuard::Action::Reload:
      if (shown.empty()) return;
      target = shown;
      break;
    case CrashLoopGuard::Action::ShowCrashPage:
      s.stop_retrying();
      target = crashed_page_address(shown);
      break;
  }
  if (how == ProcessGone::BrowserProcessGone) {
    s.own_load = target;
    s.driver->recreate_web_view(target);
  } else {
    s.load_own(target);
  }
}

void WebViewController::retry_due() {
  if (!state_->closed) state_->retry();
}

void WebViewController::network_available() {
  if (!state_->closed) state_->retry();
}

NewWindowAnswer WebViewController::new_window_requested(const NewWindowRequest& request) {
  if (state_->closed || !popup_may_be_held()) return {};
  return held_popup_judged(request);
}

bool WebViewController::popup_may_be_held() {
  if (state_->closed) return false;
  if (state_->open_popups >= MAX_OPEN_POPUPS_PER_OPENER) {
    std::fputs(popup_cap_refusal_line().c_str(), stderr);
    return false;
  }
  ++state_->open_popups;
  return true;
}

NewWindowAnswer WebViewController::held_popup_judged(const NewWindowRequest& request) {
  const std::string opener_origin =
      request.opener_origin ? *request.opener_origin
                            : document_origin(request.opener_url, state_->inherited_origin);
  const PopupAdmission admission =
      admit_popup({request.url, opener_origin, request.person_gesture}, state_->erp_origin);
  if (admission.open && !state_->closed) return {true, admission.origin, admission.keeps_opener};
  popup_closed();
  std::fputs(admission.refusal_line.c_str(), stderr);
  return {};
}

void WebViewController::popup_closed() {
  if (state_->open_popups > 0) --state_->open_popups;
}

std::string WebViewController::popup_title(std::string_view document_title) const {
  return platform::popup_title(document_title, state_->shown_url, shown_origin(),
                               state_->erp_origin);
}

void WebViewController::inherit_origin(std::string origin) {
  state_->inherited_origin = std::move(origin);
}

std::string WebViewController::shown_origin() const {
  return document_origin(state_->shown_url, state_->inherited_origin);
}

bool WebViewController::permission_may_be_asked(const std::optional<std::string>& frame_origin,
                                                PagePermissions permissions) {
  const std::string top = shown_origin();
  const auto ruling =
      judge_permission_request({frame_origin.value_or(top), top}, permissions, state_->erp_origin);
  if (!ruling.ask) std::fputs(ruling.refusal_line.c_str(), stderr);
  return ruling.ask;
}

bool WebViewController::download_may_start(const std::string& url) {
  bool gesture = false;
  const auto& notes = state_->gestures;
  for (auto note = notes.rbegin(); note != notes.rend(); ++note) {
    if (note->url == url) {
      gesture = note->gesture;
      break;
    }
  }
  if (platform::download_may_start(url, state_->erp_origin, gesture)) return true;
  std::fputs(download_refusal_line(url).c_str(), stderr);
  return false;
}

bool WebViewController::posted_message_fits(std::size_t bytes) {
  if (!posted_message_too_large(bytes)) return true;
  std::fprintf(stderr, "tarmel: refused a page call: %s\n",
               posted_message_too_large_text().c_str());
  return false;
}

void WebViewController::posted_message(PostingDocument document, std::string text) {
  State& s = *state_;
  if (!posted_message_fits(text.size())) return;
  // A web view whose window has gone is heard no more.
  if (s.closed || !s.hooks || !s.hooks->posted_message) return;
  if (!s.role.reads_document_ids || s.hooks->document_id_script.empty()) {
    s.hooks->posted_message(s.context, document, std::move(text));
    return;
  }
  s.waiting.push_back({s.context, std::move(document), std::move(text)});
  s.deliver_waiting();
}

void WebViewController::document_id_read(std::uint64_t generation, std::string id) {
  State& s = *state_;
  s.reading_id = false;
  // An answer read while another document was already shown names no document of `generation`
  // for certain; the waiting messages of the new generation ask again.
  if (generation == s.context.document_generation) {
    s.known_generation = generation;
    s.known_id = std::move(id);
  }
  s.deliver_waiting();
}

void WebViewController::download_ended(const DownloadEnd& end) {
  if (!state_->closed) state_->driver->show_download_notice(download_notice_text(end));
}

void WebViewController::zoom_key(ZoomKey key) {
  const double level = state_->driver->zoom_level();
  double wanted = DEFAULT_ZOOM;
  if (key == ZoomKey::In) wanted = zoom_in(level);
  if (key == ZoomKey::Out) wanted = zoom_out(level);
  if (wanted != level) state_->driver->set_zoom_level(wanted);
}

PageKeyOutcome WebViewController::page_key(PageKeyAction action) {
  State& s = *state_;
  if (s.closed) return PageKeyOutcome::Taken;
  // A bar that was opened on an earlier page still closes.
  if (action == PageKeyAction::CloseFind && !s.role.engine_answers_browser_keys)
    return PageKeyOutcome::Shell;
  if (reaches_protocol(s.shown_url, ASSET_PROTOCOL)) {
    if (action == PageKeyAction::Reload || action == PageKeyAction::ReloadBypassingCache) {
      if (auto address = own_page_retry_address(s.shown_url)) {
        s.stop_retrying();
        s.load_own(*address);
      }
    }
    return PageKeyOutcome::Taken;
  }
  return s.role.engine_answers_browser_keys ? PageKeyOutcome::Engine : PageKeyOutcome::Shell;
}

void WebViewController::zoom_notches(int notches) {
  const double level = state_->driver->zoom_level();
  double wanted = level;
  for (; notches < 0; ++notches) wanted = zoom_in(wanted);
  for (; notches > 0; --notches) wanted = zoom_out(wanted);
  if (wanted != level) state_->driver->set_zoom_level(wanted);
}

void WebViewController::closed() {
  State& s = *state_;
  if (s.closed) return;
  s.stop_retrying();
  s.closed = true;
  const WebViewContext gone = s.context;
  s.context = {};
  s.waiting.clear();
  if (s.hooks && s.hooks->web_view_closed) s.hooks->web_view_closed(gone);
}

DownloadEnd DownloadDestinations::choose(
    std::string_view suggested, const std::string& folder,
    const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string&, const std::string&)>& join) {
  DownloadEnd end;
  end.folder = folder;
  end.file_name = free_download_name(safe_download_name(suggested), [&](const std::string& name) {
    const std::string path = join(folder, name);
    return held_.count(path) > 0 || exists(path);
  });
  end.path = join(folder, end.file_name);
  held_.insert(end.path);
  return end;
}

void DownloadDestinations::release(const std::string& path) { held_.erase(path); }

}  // namespace tarmel::platform
