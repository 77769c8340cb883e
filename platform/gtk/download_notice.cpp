#include "platform/gtk/download_notice.h"

#include <thread>
#include <vector>

#include "platform/system_services.h"

namespace tarmel::platform::gtk {
namespace {

enum NoticeResponse { OPEN_FILE = 1, SHOW_IN_FOLDER = 2 };

// The buttons' labels; the underlined letter is the button's Alt key.
constexpr char OPEN_LABEL[] = "_Öffnen";
constexpr char SHOW_IN_FOLDER_LABEL[] = "Im _Ordner anzeigen";

// Hands `target` to the desktop's default handler. The handler may take its time, so it runs
// beside the event loop; whether it manages is its own affair, as with any opened file.
void open_with_desktop(std::string target) {
  std::thread([target = std::move(target)] {
    (void)run_program({DESKTOP_OPENER_PROGRAM, target});
  }).detach();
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

void DownloadNotice::show(const DownloadNoticeText& notice) {
  file_ = notice.file;
  folder_ = notice.folder;
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_),
                                notice.failed ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
  gtk_label_set_text(GTK_LABEL(message_), notice.message.c_str());
  may_open_ = notice.offer_open;
  gtk_widget_set_visible(open_, notice.offer_open);
  gtk_widget_set_visible(show_in_folder_, notice.offer_show_in_folder);
  gtk_widget_show(bar_);
  gtk_info_bar_set_revealed(GTK_INFO_BAR(bar_), TRUE);
}

void DownloadNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto* notice = static_cast<DownloadNotice*>(self);
  switch (response) {
    case OPEN_FILE:
      if (notice->may_open_) open_with_desktop(notice->file_);
      break;
    case SHOW_IN_FOLDER:
      open_with_desktop(notice->folder_);
      break;
    default:  // the close button
      gtk_widget_hide(notice->bar_);
      break;
  }
}

}  // namespace tarmel::platform::gtk
