// Saves every download of the shell's web views into the user's download folder under a free
// name, and tells the controller of the web view that started each one how it ended.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_view/web_view_controller.h"

namespace tarmel::platform::gtk {

class Downloads {
 public:
  Downloads() = default;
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

  // Paths handed to downloads that are still running.
  DownloadDestinations destinations_;
};

// The user's download folder, or the Downloads folder in the home folder when the desktop
// names none; created if it is missing.
std::string download_folder();

}  // namespace tarmel::platform::gtk
