// The GTK back end of the application object: GTK is initialised when it is built, and
// the set-up step runs from the loop's first idle moment.
#include "platform/window_shell_factory.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/gtk/desktop_identity.h"
#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/single_instance.h"

namespace tarmel::platform {
namespace {

// A start that handed over to the instance already running: it ends at once.
class HandedOverApplication : public Application {
 public:
  int run() override { return 0; }
};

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
    shell_.post_to_loop([this] { when_ready(); });
    return shell_.run_loop();
  }

 private:
  void when_ready() {
    if (builder_.web_view_hooks) shell_.set_web_view_hooks(builder_.web_view_hooks(shell_));
    if (!builder_.setup) return;
    // The set-up's windows are shown only once all of it has succeeded.
    shell_.hold_new_windows();
    Result<void> setup = builder_.setup(shell_);
    if (setup) return shell_.present_held_windows();
    std::fprintf(stderr, "%s%s\n", SETUP_FAILURE_PREFIX, setup.error().message.c_str());
    std::fflush(stderr);
    shell_.quit(SETUP_FAILURE_STATUS);
  }

  ApplicationBuilder builder_;
  gtk::GtkWindowShell shell_;
  std::unique_ptr<gtk::SingleInstance> instance_;
};

}  // namespace

Result<std::unique_ptr<Application>> build_application(ApplicationBuilder builder,
                                                       ApplicationSettings settings) {
  gtk::name_program(settings.identifier);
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
