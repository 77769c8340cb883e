#include "platform/gtk/download_notice.h"

#include <glib/gstdio.h>

#include <thread>
#include <vector>

#include "platform/display_text.h"
#include "platform/download_opening.h"
#include "platform/system_services.h"

namespace tarmel::platform::gtk {
namespace {

enum NoticeResponse { OPEN_FILE = 1, SHOW_IN_FOLDER = 2 };

// The buttons' labels; the underlined letter is the button's Alt key.
constexpr char OPEN_LABEL[] = "_Öffnen";
constexpr char SHOW_IN_FOLDER_LABEL[] = "Im _Ordner anzeigen";

// Hands `file` to the desktop: opened with its default handler, or shown in its folder. The
// desktop may take its time, so this runs beside the event loop; whether it manages is its own
// affair, as with any opened file.
void hand_to_desktop(Result<void> (*service)(const std::string&), std::string file) {
  std::thread([service, file = std::move(file)] { (void)service(file); }).detach();
}

// Whether the saved file at `path` carries an executable permission for anyone.
bool has_executable_permission(const std::string& path) {
  GStatBuf info;
  return g_stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0;
}

std::string saved_text(const DownloadOutcome& outcome) {
  return text_for_display(outcome.file_name) + " gespeichert";
}

std::string failed_text(const DownloadOutcome& outcome) {
  return text_for_display(outcome.file_name) + " konnte nicht gespeichert werden. " +
         *outcome.failure;
}

}  // namespace

DownloadNotice::DownloadNotice() {
  bar_ = gtk_info_bar_new();
  GtkInfoBar* bar = GTK_INFO_BAR(bar_);
  gtk_info_bar_set_show_close_button(bar, TRUE);
  message_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(message_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
  gtk_label_set_selectable(GTK_LABEL(message_), FALSE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), message_);
  gtk_widget_show(message_);
  open_ = gtk_info_bar_add_button(bar, OPEN_LABEL, OPEN_FILE);
  show_in_folder_ = gtk_info_bar_add_button(bar, SHOW_IN_FOLDER_LABEL, SHOW_IN_FOLDER);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
  // The window shows its children all at once; the notice stays hidden until a download ends.
  gtk_widget_set_no_show_all(bar_, TRUE);
}

void DownloadNotice::show(const DownloadOutcome& outcome) {
  const bool saved = !outcome.failure;
  file_ = outcome.path;
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), saved ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR);
  gtk_label_set_text(GTK_LABEL(message_),
                     (saved ? saved_text(outcome) : failed_text(outcome)).c_str());
  // A program, script or launcher is not opened from here: opening it would run it.
  may_open_ = saved && may_open_download(outcome.file_name, has_executable_permission(file_));
  gtk_widget_set_visible(open_, may_open_);
  gtk_widget_set_visible(show_in_folder_, saved);
  gtk_widget_show(bar_);
  gtk_info_bar_set_revealed(GTK_INFO_BAR(bar_), TRUE);
}

void DownloadNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto* notice = static_cast<DownloadNotice*>(self);
  switch (response) {
    case OPEN_FILE:
      if (notice->may_open_) hand_to_desktop(open_with_default_handler, notice->file_);
      break;
    case SHOW_IN_FOLDER:
      hand_to_desktop(show_in_folder, notice->file_);
      break;
    default:  // the close button
      gtk_widget_hide(notice->bar_);
      break;
  }
}

}  // namespace tarmel::platform::gtk
