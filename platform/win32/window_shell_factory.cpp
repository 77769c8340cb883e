// The Win32 back end of the application object: the set-up step runs as the loop's first task.
// The loop thread is in a single-threaded COM apartment from before the first call into the web
// view's loader until every web view object has been released after the loop.
#include "platform/window_shell_factory.h"

#include <windows.h>
// After windows.h, which declares what it needs.
#include <shobjidl.h>

#include <memory>
#include <utility>

#include "platform/application_start.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_window_shell.h"

namespace tarmel::platform {
namespace {

class Win32ApplicationObject : public Application {
 public:
  Win32ApplicationObject(std::unique_ptr<win32::ComApartment> apartment, ApplicationBuilder builder,
                         ApplicationSettings settings,
                         std::unique_ptr<win32::SingleInstance> instance)
      : apartment_(std::move(apartment)),
        builder_(std::move(builder)),
        shell_(std::move(settings)),
        instance_(std::move(instance)) {
    shell_.on_later_start([this] {
      if (builder_.later_start) builder_.later_start(shell_);
    });
  }

  bool ready() const { return shell_.ready(); }

  int run() override {
    shell_.post_to_loop([this] { run_first_task(builder_, shell_); });
    const int status = shell_.run_loop();
    // However the loop ended ("Beenden", the last window, a failure): every web view is closed
    // and the engine released while the apartment still exists, then the apartment is left.
    // The process ends right after run() returns, without destroying this object.
    shell_.close_every_window();
    win32::release_web_views();
    apartment_->leave();
    return status;
  }

 private:
  std::unique_ptr<win32::ComApartment> apartment_;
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
  if (instance->running_one_silent())
    return Error{
        "das bereits laufende Programm antwortet nicht. Bitte beenden Sie es (zum "
        "Beispiel im Task-Manager) und starten Sie es dann erneut."};
  // Before the first call into the web view's loader (prepare_web_views).
  auto apartment = std::make_unique<win32::ComApartment>();
  if (auto entered = apartment->entered(); !entered) return entered.error();
  auto application = std::make_unique<Win32ApplicationObject>(
      std::move(apartment), std::move(builder), std::move(settings), std::move(instance));
  if (!application->ready()) return Error{"cannot create the event loop's window"};
  if (auto engine = win32::prepare_web_views(); !engine) return engine.error();
  return std::unique_ptr<Application>(std::move(application));
}

}  // namespace tarmel::platform
