// One web view's decisions, made the same way for every back end. A back end translates its
// engine's events into the plain values below, hands them to the web view's controller, and
// carries out what the controller asks of it through WebViewDriver. The controller decides: the
// document generations and the crediting of posted calls, which navigations of pages and frames
// may go ahead, whether a new window opens, recovery of a lost page (reload after a crash, the
// page about a crash loop, the page about an unreachable ERP and its retries, the page about a
// refused certificate), whether a
// download may start and under which name it is saved, the download notice's texts, the zoom
// ladder and its keys, and what the browser's keys (find, reload, back, forward) do. Every call
// comes on the loop thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/web_view/foreign_page_notice.h"
#include "platform/web_view/page_keys.h"
#include "platform/web_view/page_permission_rule.h"
#include "platform/web_view/page_recovery.h"
#include "platform/web_view_hooks.h"

namespace tarmel::platform {

// What the shell tells the person when a download has ended: one line and the actions offered.
struct DownloadNoticeText {
  std::string message;      // "<name> gespeichert", or why it could not be saved
  bool failed = false;      // shown as an error
  bool offer_open = false;  // "Öffnen": never for programs, scripts, launchers
  bool offer_show_in_folder = false;
  std::string file;    // the saved file, for "Öffnen" and "Im Ordner anzeigen"
  std::string folder;  // the folder it was saved into
};

// How one download ended, as the back end saw it.
struct DownloadEnd {
  std::string file_name;    // the name it was (or was to be) saved under
  std::string path;         // the saved file, or the path it was to have
  std::string folder;       // the folder it was saved into
  bool executable = false;  // the saved file carries an executable permission (where one exists)
  // Why it failed, in the person's words (download_failure_text); nothing when it was saved.
  std::optional<std::string> failure;
  // What the saved file holds is a program, a script or a launcher, as the back end's desktop
  // takes it from its content (platform/web_view/download_opening.h).
  bool runnable_content = false;
};

// Why a download failed, as far as the person needs to know.
enum class DownloadFailure { Network, CancelledByPerson, Destination, Other };

// The German sentence for a download's failure.
std::string download_failure_text(DownloadFailure failure);

// A navigation the engine asks about before it starts.
struct NavigationRequest {
  std::string url;
  bool top_frame = true;        // the top-level document, not a frame
  bool person_gesture = false;  // a click or a key of a person started it
};

// What the controller must know of the web view it decides for.
struct WebViewRole {
  // A window that a page opened (a pop-up): its lost page is not recovered, as it was the page's
  // own window, not one the shell keeps showing.
  bool popup = false;
  // The engine names the document that posted a message only by its URL (WebView2): posted
  // messages wait for the shown document's id, read through WebViewDriver::read_document_id.
  // Off where the engine says whether the posting document is still the shown one (WebKitGTK).
  bool reads_document_ids = false;
  // The engine answers the browser's keys itself (its own find bar, reload and history keys:
  // WebView2's browser accelerator keys); off where the back end must (WebKitGTK).
  bool engine_answers_browser_keys = false;
};

// A page asks for a new window (window.open, a link or form with a new target).
struct NewWindowRequest {
  std::string url;         // what the new window is to show ("" or about:blank: a blank one)
  std::string opener_url;  // the document that asked, as the engine names it
  bool person_gesture = false;
  // The origin of the document that asked, where the back end has it from the engine (the
  // origin the new window's first document took from it); else it is that of `opener_url`.
  std::optional<std::string> opener_origin;
};

// The controller's answer: open a pop-up window for it, or refuse (the refusal line is written).
// An opened window's first document has `origin` (a blank one its opener's): the back end hands
// it to the new web view's controller (inherit_origin).
struct NewWindowAnswer {
  bool open = false;
  std::string origin;
  // PopupAdmission::keeps_opener: the window stays related to the page that asked for it.
  bool keeps_opener = false;
};

// How a web view's engine process went away.
enum class ProcessGone {
  RendererCrashed,         // the process that renders the page crashed
  RendererExceededMemory,  // the engine ended it for its memory use
  BrowserProcessGone,      // (Windows) the browser process ended: the web view is gone with it
  EndedByShell,            // the window closed, or the shell ended it on purpose
};

// What becomes of a page key (page_keys.h) pressed in a web view's window.
enum class PageKeyOutcome {
  Engine,  // left to the engine and the page: the engine answers the browser's keys itself
  Shell,   // the back end carries the action out (its find bar, reload, back, forward)
  Taken,   // the controller has answered it, or it does nothing here: no one else gets it
};

// The zoom keys (Ctrl+plus, Ctrl+minus, Ctrl+0) and Ctrl+wheel notches.
enum class ZoomKey { In, Out, Reset };

// What the controller asks of its back end. Every call on the loop thread.
class WebViewDriver {
 public:
  virtual ~WebViewDriver() = default;
  // Loads `url` in the top-level frame. The controller has already let it pass its own guard.
  virtual void load(const std::string& url) = 0;
  // The address of the top-level document the web view shows; empty when none.
  virtual std::string shown_url() const = 0;
  virtual double zoom_level() const = 0;
  virtual void set_zoom_level(double level) = 0;
  // The browser process has gone with the web view: a new web view is made in the same window
  // (same profile or private session, same hooks) and then loads `url`. The same controller
  // hears the new web view's events; `url` passes its guard as the shell's own load.
  virtual void recreate_web_view(const std::string& url) = 0;
  // Calls WebViewController::retry_due once after `delay`; a later call replaces the earlier.
  virtual void start_retry_timer(std::chrono::seconds delay) = 0;
  virtual void stop_retry_timer() = 0;
  // Calls WebViewController::network_available while on, each time the network comes back.
  virtual void watch_network(bool on) = 0;
  virtual void show_download_notice(const DownloadNoticeText& notice) = 0;
  // A window that the shell keeps (no pop-up) has committed a document of another origin than
  // the ERP's: it shows `notice` (the strip with BACK_TO_ERP_LABEL, which calls
  // WebViewController::return_to_start, and the title); nullopt: it shows the ERP's or the
  // shell's own page again, without either.
  virtual void show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice) = 0;
  // Where the engine names a posting document only by its URL (PostingDocument's
  // shown_document_id): reads the per-document id from the shown top-level document (the value
  // of WebViewHooks::document_id_script) and calls WebViewController::document_id_read with
  // `generation`, at once or later (an empty id when the read fails). Asked only of a web view
  // whose WebViewRole::reads_document_ids is set, one read at a time.
  virtual void read_document_id(std::uint64_t generation) = 0;
};

class WebViewController {
 public:
  // `hooks` must outlive the controller; `erp_origin` is the ERP's origin
  // ("https://host[:port]"); `driver` outlives it too.
  WebViewController(WebViewContext labels, const WebViewHooks* hooks, std::string erp_origin,
                    WebViewDriver* driver, WebViewRole role = {});
  ~WebViewController();
  WebViewController(const WebViewController&) = delete;
  WebViewController& operator=(const WebViewController&) = delete;

  // The labels and the document generation shown now; empty labels once closed().
  const WebViewContext& context() const;

  // The shell itself loads `url` (start, a menu command, navigate, recovery); the one address that
  // may reach the shell's own pages.
  void load_own(const std::string& url);

  // Whether a navigation may start; a refused one writes its refusal line. Also notes whether a
  // person's gesture started it, for the downloads that follow from it.
  bool navigation_may_start(const NavigationRequest& request);

  // A top-level document committed at `url`: a new document generation begins (the hooks hear of
  // it) and, unless it is the page about the unreachable ERP, retrying stops; a window that the
  // shell keeps is told whether it shows a foreign page (show_foreign_page_notice).
  void document_committed(const std::string& url);

  // A top-level load of `url` failed. True when the controller has taken over (the shell's page
  // about a refused certificate, or about the unreachable ERP and its retries, is being loaded);
  // false leaves the engine's own handling (a server's error page or login prompt, a stopped or
  // cancelled load, a download), never retried.
  bool load_failed(const std::string& url, const LoadFailure& failure);

  // The engine's process went at `now` (a steady clock): a new document generation begins (the
  // hooks hear of it); then reloads, shows the crash-loop page, or has the web view recreated.
  void process_gone(ProcessGone how, RecoveryClock::time_point now = RecoveryClock::now());

  // The way back from a foreign page: loads the window's start page (the first address the
  // shell loaded in it) again.
  void return_to_start();

  // The notice to show while the shown document fills the screen (fullscreen_notice_text).
  std::string fullscreen_notice() const;

  // The retry timer ran out; the network came back. Each loads the address that could not be
  // reached, while the page about it is shown.
  void retry_due();
  void network_available();

  // A new-window request of this web view's pages.
  // The rule is popup_admission.h's, judged by the origin of the document that asked; beyond
  // MAX_OPEN_POPUPS_PER_OPENER pop-ups open at once, every request is refused.
  NewWindowAnswer new_window_requested(const NewWindowRequest& request);

  // For a back end that learns which document asked for a new window only once the window
  // exists (and holds it unseen until then): whether one more may be held, as a pop-up that
  // counts towards the cap (a refused one writes the cap's refusal line) ...
  bool popup_may_be_held();
  // ... and the held window's request judged once the asking document's origin is known: a
  // refused one gives its place back (its refusal line is written).
  NewWindowAnswer held_popup_judged(const NewWindowRequest& request);
  // A pop-up that this web view's pages opened (or that was held for them) has gone.
  void popup_closed();

  // The title of this web view's window when it is a pop-up and its document is titled
  // `document_title` (popup_window.h's popup_title).
  std::string popup_title(std::string_view document_title) const;

  // This web view is a pop-up whose first document, blank until the page writes into it or
  // points it elsewhere, has `origin` (NewWindowAnswer::origin). A blank document it shows counts
  // as of that origin until it commits a document with an address of its own.
  void inherit_origin(std::string origin);

  // The origin of the document shown now (a blank one's inherited origin, else "null").
  std::string shown_origin() const;

  // A page asks for `permissions` (the camera, notifications, ...) from a document of
  // `frame_origin`; where the engine does not say which document asked, nothing, and the
  // top-level document stands for it. Judged with the top-level document's origin by
  // page_permission_rule.h: whether the person may be asked; a refused request writes its
  // refusal line.
  bool permission_may_be_asked(const std::optional<std::string>& frame_origin,
                               PagePermissions permissions);

  // A download began from `url`: whether it may go on (a refused one writes its refusal line).
  bool download_may_start(const std::string& url);

  // A message posted by a document, with what the engine says of it. Refused unread when over
  // the cap; queued until the shown document's id is known where the engine needs that.
  void posted_message(PostingDocument document, std::string text);
  // Whether a posted message of `bytes` is within the cap; one over it is refused (its refusal
  // line is written). For a back end that can tell the size before it copies the text.
  bool posted_message_fits(std::size_t bytes);
  // The answer to WebViewDriver::read_document_id(generation): the id the shown document carries
  // (empty when it has none or the read failed; document_id_of_script_result reads the engine's
  // JSON answer).
  void document_id_read(std::uint64_t generation, std::string id);

  // A download ended: the notice is shown through the driver.
  void download_ended(const DownloadEnd& end);

  void zoom_key(ZoomKey key);

  // A page key (or the mouse's back or forward button) in this web view's window. A page of
  // the shell's own protocol gets none of the browser's keys: a reload key there loads the
  // address that its "Erneut versuchen" loads (own_page_retry_address), as the shell's own
  // load, and every other key does nothing, closing the find bar aside. Any other page's keys
  // are left to an engine that answers them itself, else carried out by the back end.
  PageKeyOutcome page_key(PageKeyAction action);

  // Ctrl+wheel: notches < 0 away from the person (zoom in), > 0 towards (zoom out).
  void zoom_notches(int notches);

  // The web view has gone with its window: the hooks hear of it, nothing more is done.
  void closed();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The notice for a download that ended as `end` says.
DownloadNoticeText download_notice_text(const DownloadEnd& end);

// The per-document id in the JSON result of WebViewHooks::document_id_script: a JSON string of
// lower-case hex digits; empty for any other result (null, undefined, another value).
std::string document_id_of_script_result(std::string_view result_json);

// Download destinations shared by every web view of a run: the first free name in the folder,
// never one that another running download holds.
class DownloadDestinations {
 public:
  // The path for a download the server suggests `suggested` for, in `folder`; `exists` says
  // whether a file of that path is on the disk. Holds the path until `release`.
  DownloadEnd choose(
      std::string_view suggested, const std::string& folder,
      const std::function<bool(const std::string&)>& exists,
      const std::function<std::string(const std::string&, const std::string&)>& join);
  void release(const std::string& path);

 private:
  std::set<std::string> held_;
};

}  // namespace tarmel::platform
