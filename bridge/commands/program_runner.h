// Running a desktop helper program (xdg-open) with an argument vector: the platform's
// program runner (platform/system_services.h).
#pragma once

#include "platform/system_services.h"

namespace tarmel::bridge {

using platform::run_program;

}  // namespace tarmel::bridge
