// Start-up: the registrations, the generated context and the event loop.
#pragma once

namespace tarmel {

// Registers the shell's parts, builds the context on its own thread, builds the application
// object and runs the event loop. Ends the process with the loop's exit status; a failure
// before the loop runs ends it with a failure status and a line on standard error.
[[noreturn]] void run();

}  // namespace tarmel
