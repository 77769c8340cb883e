// Saves every download of the shell's web views into the user's download folder under a free
// name, and reports how each one ended to the window that started it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tarmel::platform::gtk {

// How one download ended.
struct DownloadOutcome {
  std::string file_name;  // the name it was (or was to be) saved under
  std::string path;       // the saved file, or the path it was to have
  std::string folder;     // the folder it was saved into
  // Why it failed, in words for the user; nothing when it was saved.
  std::optional<std::string> failure;
};

class Downloads {
 public:
  // `on_outcome` gets the web view that started each download (null when none did). A
  // download that no person started is refused unless it comes from `erp_origin`.
  using OutcomeHandler = std::function<void(WebKitWebView*, const DownloadOutcome&)>;
  Downloads(std::string erp_origin, OutcomeHandler on_outcome);
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Handles the downloads that `context` starts from now on. This object must outlive them.
  void watch(WebKitWebContext* context);

 private:
  struct Download;
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  void choose_destination(WebKitDownload* download, const char* suggested);
  void report(WebKitDownload* download, Download& state);

  std::string erp_origin_;
  OutcomeHandler on_outcome_;
  // Paths handed to downloads that are still running; a second download of the same name
  // gets another one even before the first has written its file.
  std::set<std::string> reserved_;
};

// The user's download folder, or the Downloads folder in the home folder when the desktop
// names none; created if it is missing.
std::string download_folder();

}  // namespace tarmel::platform::gtk
