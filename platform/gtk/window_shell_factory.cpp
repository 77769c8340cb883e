// The GTK back end of the application object: GTK is initialised when it is built, and
// the set-up step runs from the loop's first idle moment.
#include "platform/window_shell_factory.h"

#include <gtk/gtk.h>

#include <memory>
#include <string_view>
#include <utility>

#include "platform/application_start.h"
#include "platform/failure_report.h"
#include "platform/gtk/desktop_identity.h"
#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/program_language.h"
#include "platform/gtk/single_instance.h"

namespace tarmel::platform {
namespace {

class GtkApplicationObject : public Application {
 public:
  GtkApplicationObject(ApplicationBuilder builder, ApplicationSettings settings,
                       std::unique_ptr<gtk::SingleInstance> instance)
      : builder_(std::move(builder)), shell_(std::move(settings)), instance_(std::move(instance)) {
    instance_->on_later_start([this] {
      if (builder_.later_start) builder_.later_start(shell_);
    });
  }

  int run() override {
    shell_.post_to_loop([this] { run_first_task(builder_, shell_); });
    return shell_.run_loop();
  }

 private:
  ApplicationBuilder builder_;
  gtk::GtkWindowShell shell_;
  std::unique_ptr<gtk::SingleInstance> instance_;
};

}  // namespace

Result<std::unique_ptr<Application>> build_application(ApplicationBuilder builder,
                                                       ApplicationSettings settings) {
  gtk::name_program(settings.identifier);
  gtk::prefer_german_texts();
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{"failed to initialize GTK: cannot open display"};
  }
  // Known before any web view, and so the profile, exists.
  auto instance = std::make_unique<gtk::SingleInstance>(settings.identifier);
  if (instance->handed_over())
    return std::unique_ptr<Application>(std::make_unique<HandedOverApplication>());
  gtk::adopt_desktop_identity(settings.identifier, settings.window_icon);
  return std::unique_ptr<Application>(std::make_unique<GtkApplicationObject>(
      std::move(builder), std::move(settings), std::move(instance)));
}

}  // namespace tarmel::platform

namespace tarmel::platform {

// The Linux shell keeps its failures on standard error, which the launcher's session journal
// and a terminal both show; it opens no dialog of its own.
void show_failure_to_person(std::string_view) {}

}  // namespace tarmel::platform
