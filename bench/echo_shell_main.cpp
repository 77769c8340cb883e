// The shell for the benchmark's large-payload round trip: its bridge also answers the own
// command "echo_bytes" with the bytes it was sent, callable from wherever the shell's own
// command may be called.
#include <string>
#include <variant>

#include "src/impersonation_window.h"
#include "src/shell_assembly.h"

namespace {

using namespace tarmel;

constexpr char ECHO_COMMAND[] = "echo_bytes";

void echo_bytes(const bridge::CallContext&, const bridge::Arguments& args, bridge::Reply reply) {
  const auto* bytes = std::get_if<bridge::Bytes>(&args.body());
  if (!bytes) return reply(bridge::InvokeAnswer::failure("echo_bytes takes a byte payload"));
  reply(bridge::InvokeAnswer::ok_bytes(*bytes));
}

}  // namespace

int main() {
  ResolvedPermissions permissions = build_resolved_permissions();
  permissions.allowed[ECHO_COMMAND] = permissions.allowed[std::string(IMPERSONATION_COMMAND)];
  ShellAssembly assembly;
  assembly.permissions = std::move(permissions);
  assembly.own_commands.emplace_back(ECHO_COMMAND, echo_bytes);
  run_shell(std::move(assembly));
}
