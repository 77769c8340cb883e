// The one place where the shell meets a back end: building the application object, whose
// window shell is the back end's. Each back end under platform/<toolkit>/ defines
// `build_application` in its window_shell_factory.cpp; the build links exactly one of them
// (TARMEL_PLATFORM in platform/CMakeLists.txt).
#pragma once

#include <memory>

#include "platform/application.h"
#include "support/result.h"

namespace tarmel::platform {

// Builds the application object: connects to the display and prepares the event loop.
// Fails with the toolkit's description when that is impossible.
Result<std::unique_ptr<Application>> build_application(ApplicationBuilder builder,
                                                       ApplicationSettings settings);

}  // namespace tarmel::platform
