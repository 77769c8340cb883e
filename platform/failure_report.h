// A failure the person using the shell must know of: the start-up, the set-up or a web view
// could not be made. The line goes to standard error and, where the back end has a way to
// reach a person who started the program without a terminal, to the screen as well.
#pragma once

#include <string_view>

namespace tarmel::platform {

// Writes `line` to standard error, then shows the same text through the back end
// (show_failure_to_person). Returns once the person has seen it; the caller decides the exit.
void report_failure(std::string_view line);

// Defined by each back end: shows `line` to the person and returns once it was acknowledged,
// or does nothing where standard error already reaches the person.
void show_failure_to_person(std::string_view line);

}  // namespace tarmel::platform
