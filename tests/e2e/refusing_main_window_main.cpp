// The shell with a set-up step that makes the main window and then fails, before the product's
// own steps, so the end-to-end tests can watch a set-up failing once a window exists end the
// process without ever showing it.
#include "src/erp_address.h"
#include "src/main_window.h"
#include "src/shell_assembly.h"

int main() {
  tarmel::ShellAssembly assembly;
  assembly.setup_steps.push_back([](tarmel::platform::WindowShell& shell) -> tarmel::Result<void> {
    auto start = tarmel::erp_address(tarmel::LOGIN_PATH);
    if (!start) return start.error();
    tarmel::platform::WindowDescription window;
    window.label = std::string(tarmel::MAIN_WINDOW_LABEL);
    window.url = std::move(*start);
    window.title = "Tarmel ERP";
    if (auto made = shell.create_window(window); !made) return made;
    return tarmel::Error{"the set-up fails after the main window exists in this test build"};
  });
  tarmel::run_shell(std::move(assembly));
}
