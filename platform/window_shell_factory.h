// The one place where the shell meets a back end: building the application object, whose
// window shell is the back end's. Each back end under platform/<toolkit>/ defines
// `build_application` in its window_shell_factory.cpp; the build links exactly one of them
// (TARMEL_PLATFORM in platform/CMakeLists.txt).
#pragma once

#include <memory>

#include "platform/application.h"
#include "support/result.h"

namespace tarmel::platform {

// What a back end writes to standard error, followed by the error text, when the set-up step
// fails; the process then ends with SETUP_FAILURE_STATUS.
inline constexpr char SETUP_FAILURE_PREFIX[] = "Failed to setup app: ";
inline constexpr int SETUP_FAILURE_STATUS = 1;

// Builds the application object: connects to the display and prepares the event loop.
// Fails with the toolkit's description when that is impossible. When the program already runs
// in this user session, the running one is asked to come forward (its `later_start` handler
// runs) and the object built here only ends with status 0: it has created no window and no
// web view and has not touched the profile.
Result<std::unique_ptr<Application>> build_application(ApplicationBuilder builder,
                                                       ApplicationSettings settings);

}  // namespace tarmel::platform
