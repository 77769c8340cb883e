// A test build of the shell for the day-of-use runs (tests/e2e/day_of_use.py): the product
// shell that writes one line to standard error for each line written into the named pipe that
// TARMEL_CENSUS_REQUESTS names, with what it holds at that moment, counted from its live
// objects: the window shell's windows, the toolkit's top-level windows, the web views and engine
// contexts not yet freed, the pop-ups being followed, and the page bridge's listeners, held
// answers and kept document generations. A run that returns to the same counts after each cycle
// of use has left nothing behind. (Not a signal: the engine takes SIGUSR1 for its own threads,
// and its threads unblock signals that the program blocked.)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bridge/bridge.h"
#include "src/shell_assembly.h"

namespace {

using namespace tarmel;

// The start of each census line; the counts follow as name=value pairs.
constexpr char CENSUS_LINE_START[] = "tarmel-census:";

void write_census(bridge::Bridge& page_bridge) {
  const std::optional<platform::WindowShellCensus> shell = page_bridge.shell().census();
  const bridge::Bridge::Census held = page_bridge.census();
  std::string line = CENSUS_LINE_START;
  if (shell)
    line += " windows=" + std::to_string(shell->windows) +
            " toplevels=" + std::to_string(shell->toplevels) +
            " web_views=" + std::to_string(shell->web_views) +
            " web_contexts=" + std::to_string(shell->web_contexts) +
            " popups=" + std::to_string(shell->popups);
  line += " listeners=" + std::to_string(held.listeners) +
          " held_answers=" + std::to_string(held.held_answers) +
          " documents=" + std::to_string(held.documents) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Reads requests from the pipe on a thread of its own and has the loop count, so the counts are
// read on the thread that owns the objects. The pipe is opened again whenever its writer left.
void answer_census_requests(bridge::Bridge& page_bridge, std::string pipe) {
  std::thread([&page_bridge, pipe = std::move(pipe)] {
    for (;;) {
      std::FILE* requests = std::fopen(pipe.c_str(), "r");
      if (!requests) return;
      char request[64];
      while (std::fgets(request, sizeof request, requests))
        page_bridge.shell().post_to_loop([&page_bridge] { write_census(page_bridge); });
      std::fclose(requests);
    }
  }).detach();
}

}  // namespace

int main() {
  ShellAssembly assembly;
  if (const char* pipe = std::getenv("TARMEL_CENSUS_REQUESTS")) {
    // The bridge exists once command groups are built: the census thread starts then. The
    // group itself has no commands and no permission names it.
    assembly.command_groups.push_back([pipe = std::string(pipe)](bridge::Bridge& page_bridge) {
      answer_census_requests(page_bridge, pipe);
      return std::make_shared<const bridge::CommandGroup>("census");
    });
  }
  run_shell(std::move(assembly));
}
