// The notice above a window's web view that tells how a download ended, with the buttons that
// its text offers: open the file or its folder with the desktop's default handler. Hidden until
// the first download ends.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/web_view/web_view_controller.h"

namespace tarmel::platform::gtk {

class DownloadNotice {
 public:
  DownloadNotice();
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  // The notice's widget, for the window to place; the window owns it once placed.
  GtkWidget* widget() const { return bar_; }

  // Shows `notice`, in place of the one shown before.
  void show(const DownloadNoticeText& notice);

 private:
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);

  GtkWidget* bar_ = nullptr;
  GtkWidget* message_ = nullptr;
  GtkWidget* open_ = nullptr;
  GtkWidget* show_in_folder_ = nullptr;
  std::string file_;
  bool may_open_ = false;  // the file may be handed to the desktop's opener
};

}  // namespace tarmel::platform::gtk
