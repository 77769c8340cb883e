// The path rules of the platform this build is for: `native_path::` names the Windows rules in a
// Windows build and the Linux rules otherwise. Both sets are compiled everywhere, so the tests
// of each run on any build machine.
#pragma once

#ifdef _WIN32
#include "support/path/windows_path.h"
namespace tarmel {
namespace native_path = windows_path;
}  // namespace tarmel
#else
#include "support/path/posix_path.h"
namespace tarmel {
namespace native_path = posix_path;
}  // namespace tarmel
#endif
