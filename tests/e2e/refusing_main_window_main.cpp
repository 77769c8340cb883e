// The shell with a set-up step that fails before the product's, so the end-to-end tests can
// watch a failing set-up end the process without ever showing a window.
#include "src/shell_assembly.h"

int main() {
  tarmel::ShellAssembly assembly;
  assembly.setup_steps.push_back([](tarmel::platform::WindowShell&) -> tarmel::Result<void> {
    return tarmel::Error{"the main window is refused in this test build"};
  });
  tarmel::run_shell(std::move(assembly));
}
