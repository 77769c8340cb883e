/*
 * Prints a failure to standard error before the back end shows it.
 */
#include "platform/failure_report.h"

#include <cstdio>

namespace tarmel::platform {

void report_failure(std::string_view line) {
  // The precision bounds the output, as a string view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
  show_failure_to_person(line);
}

}  // namespace tarmel::platform
