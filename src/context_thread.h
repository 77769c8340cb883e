// Builds the generated context on a thread of its own with a large stack, while the
// calling thread waits.
#pragma once

#include <cstddef>

#include "context/generated_context.h"
#include "support/result.h"

namespace tarmel {

inline constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;

// Fails with "unable to create thread with 8MiB stack: <system error>" when the thread
// cannot be started, or with "failed to build the generated context: <error>".
Result<GeneratedContext> build_context_on_own_thread();

}  // namespace tarmel
