#include "src/run.h"

#include "src/shell_assembly.h"

namespace tarmel {

// Starts the shell with an empty assembly, which adds and replaces nothing.
void run() { run_shell(ShellAssembly{}); }

}  // namespace tarmel
