// The Win32 back end of the application object: the set-up step runs as the loop's first task.
#include "platform/window_shell_factory.h"

#include <windows.h>
// After windows.h, which declares what it needs.
#include <shobjidl.h>

#include <memory>
#include <utility>

#include "platform/application_start.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_window_shell.h"

namespace tarmel::platform {
namespace {

class Win32ApplicationObject : public Application {
 public:
  Win32ApplicationObject(ApplicationBuilder builder, ApplicationSettings settings,
                         std::unique_ptr<win32::SingleInstance> instance)
      : builder_(std::move(builder)), shell_(std::move(settings)), instance_(std::move(instance)) {
    shell_.on_later_start([this] {
      if (builder_.later_start) builder_.later_start(shell_);
    });
  }

  bool ready() const { return shell_.ready(); }

  int run() override {
    shell_.post_to_loop([this] { run_first_task(builder_, shell_); });
    return shell_.run_loop();
  }

 private:
  ApplicationBuilder builder_;
  win32::Win32WindowShell shell_;
  // Held for the process's life: the mutex marks this process as the running instance.
  std::unique_ptr<win32::SingleInstance> instance_;
};

}  // namespace

Result<std::unique_ptr<Application>> build_application(ApplicationBuilder builder,
                                                       ApplicationSettings settings) {
  // The process's application user model id is the identifier, the id the installer gives the
  // Start-menu shortcut: the taskbar groups the windows under the pinned shortcut. It has to be
  // set before the first window exists; a failure only loses the grouping.
  SetCurrentProcessExplicitAppUserModelID(win32::to_wide(settings.identifier).c_str());
  // Known before any window, web view environment or profile folder exists.
  auto instance = std::make_unique<win32::SingleInstance>(settings.identifier);
  if (instance->handed_over())
    return std::unique_ptr<Application>(std::make_unique<HandedOverApplication>());
  auto application = std::make_unique<Win32ApplicationObject>(
      std::move(builder), std::move(settings), std::move(instance));
  if (!application->ready()) return Error{"cannot create the event loop's window"};
  if (auto engine = win32::prepare_web_views(); !engine) return engine.error();
  return std::unique_ptr<Application>(std::move(application));
}

}  // namespace tarmel::platform
