/*
 * Builds two GTK info bars and switches them between hidden and shown as optional text comes and
 * goes. Both share one construction and one show-or-hide helper; only the foreign-page bar has a
 * button, whose response leads to the `back_` callback.
 */
#include "platform/gtk/page_origin_notice.h"

#include <utility>

namespace tarmel::platform::gtk {
namespace {

// Positive, because GTK's predefined response ids are negative.
enum NoticeResponse { BACK_TO_ERP = 1 };

// An info bar of `type` with a wrapping label, hidden until shown.
GtkWidget* new_bar(GtkMessageType type, GtkWidget** message) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
  *message = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(*message), 0);
  gtk_label_set_line_wrap(GTK_LABEL(*message), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), *message);
  gtk_widget_show(*message);
  // The window shows its children all at once; the strip stays hidden until it is needed.
  gtk_widget_set_no_show_all(bar, TRUE);
  return bar;
}

void show_bar(GtkWidget* bar, GtkWidget* message, const std::optional<std::string>& text) {
  if (!text) {
    gtk_widget_hide(bar);
    return;
  }
  // Set as plain text, so "<" or "&" in the message shows literally instead of being parsed as
  // markup.
  gtk_label_set_text(GTK_LABEL(message), text->c_str());
  gtk_widget_show(bar);
  gtk_info_bar_set_revealed(GTK_INFO_BAR(bar), TRUE);
}

}  // namespace

PageOriginNotice::PageOriginNotice(std::function<void()> back) : back_(std::move(back)) {
  foreign_page_bar_ = new_bar(GTK_MESSAGE_WARNING, &foreign_page_message_);
  const std::string label(BACK_TO_ERP_LABEL);
  gtk_info_bar_add_button(GTK_INFO_BAR(foreign_page_bar_), label.c_str(), BACK_TO_ERP);
  // The handler holds a bare `this`, so the notice must outlive the signal connection.
  g_signal_connect(foreign_page_bar_, "response", G_CALLBACK(on_response), this);
  fullscreen_bar_ = new_bar(GTK_MESSAGE_INFO, &fullscreen_message_);
}

void PageOriginNotice::show_foreign_page(const std::optional<ForeignPageNotice>& notice) {
  // Only the notice's message reaches the strip; the button keeps its fixed label.
  show_bar(foreign_page_bar_, foreign_page_message_,
           notice ? std::optional<std::string>(notice->message) : std::nullopt);
}

void PageOriginNotice::show_fullscreen(const std::optional<std::string>& text) {
  show_bar(fullscreen_bar_, fullscreen_message_, text);
}

void PageOriginNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto* notice = static_cast<PageOriginNotice*>(self);
  // Other responses, or an empty `back_`, do nothing.
  if (response == BACK_TO_ERP && notice->back_) notice->back_();
}

}  // namespace tarmel::platform::gtk
