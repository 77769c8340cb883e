/*
 * Runs build_generated_context() on a pthread with an enlarged stack and takes the result back
 * through a job that both threads can reach.
 */
#include "src/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>

namespace tarmel {
namespace {

struct ContextJob {
  std::optional<Result<GeneratedContext>> result;
};

void* build_context(void* data) {
  static_cast<ContextJob*>(data)->result.emplace(build_generated_context());
  return nullptr;
}

Error thread_error(int code) {
  return Error{"unable to create thread with " + std::to_string(CONTEXT_STACK_SIZE >> 20) +
               "MiB stack: " + std::strerror(code)};
}

}  // namespace

Result<GeneratedContext> build_context_on_own_thread() {
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) return thread_error(code);
  int code = pthread_attr_setstacksize(&attributes, CONTEXT_STACK_SIZE);
  // Lives in this stack frame while the new thread writes to it, so the join must come before any
  // return once the thread has started.
  ContextJob job;
  pthread_t thread;
  if (code == 0) code = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) return thread_error(code);
  pthread_join(thread, nullptr);
  // The optional is filled by now: build_context stores a result, value or error, before it
  // returns.
  if (!*job.result)
    return Error{"failed to build the generated context: " + job.result->error().message};
  return std::move(*job.result);
}

}  // namespace tarmel
