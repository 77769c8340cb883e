/*
 * Queues permission questions and shows the front one in a single info bar. The entry on display
 * stays at the front of waiting_ until it is answered. A click on either button removes it, shows
 * the next or hides the bar, and then calls the removed entry's callback.
 */
#include "platform/gtk/permission_question.h"

#include "platform/web_view/page_permission_rule.h"

namespace tarmel::platform::gtk {
namespace {

enum QuestionResponse { ALLOW = 1, BLOCK = 2 };

}  // namespace

PermissionQuestion::PermissionQuestion() {
  bar_ = gtk_info_bar_new();
  GtkInfoBar* bar = GTK_INFO_BAR(bar_);
  gtk_info_bar_set_message_type(bar, GTK_MESSAGE_QUESTION);
  message_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(message_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), message_);
  gtk_widget_show(message_);
  // Each button's first letter is its Alt key.
  gtk_info_bar_add_button(bar, (std::string("_") + PERMISSION_ALLOW_LABEL).c_str(), ALLOW);
  gtk_info_bar_add_button(bar, (std::string("_") + PERMISSION_BLOCK_LABEL).c_str(), BLOCK);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
  // The window shows its children all at once; the bar stays hidden until a question comes.
  gtk_widget_set_no_show_all(bar_, TRUE);
}

void PermissionQuestion::ask(std::string text, PermissionAnswered answered) {
  waiting_.emplace_back(std::move(text), std::move(answered));
  // With one question already open the size becomes 2, so the shown text stays as it is.
  if (waiting_.size() == 1) show_first();
}

void PermissionQuestion::show_first() {
  if (waiting_.empty()) {
    gtk_widget_hide(bar_);
    return;
  }
  gtk_label_set_text(GTK_LABEL(message_), waiting_.front().first.c_str());
  gtk_widget_show(bar_);
}

void PermissionQuestion::on_response(GtkInfoBar*, gint response, gpointer self_pointer) {
  auto* self = static_cast<PermissionQuestion*>(self_pointer);
  // Other responses, such as the close response GTK sends on Escape, leave the question open.
  if (self->waiting_.empty() || (response != ALLOW && response != BLOCK)) return;
  // The entry leaves the queue before its callback runs, so a callback that calls ask() finds the
  // queue settled.
  PermissionAnswered answered = std::move(self->waiting_.front().second);
  self->waiting_.pop_front();
  self->show_first();
  answered(response == ALLOW);
}

}  // namespace tarmel::platform::gtk
