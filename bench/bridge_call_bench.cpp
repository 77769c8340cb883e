// In-process cost of one small page call: read the protocol request, check the key, class the
// caller, admit, dispatch and build the response. No web view is involved.
#include <benchmark/benchmark.h>

#include "bridge/bridge.h"
#include "bridge/commands/builtin_groups.h"
#include "bridge/page_interface.h"
#include "tests/support/recording_window_shell.h"

namespace {

using namespace tarmel;

const std::string KEY = "0123456789abcdefABCD";

platform::ProtocolRequest small_call(const std::string& origin) {
  platform::ProtocolRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/plugin%3Awindow%7Ctitle";
  r.headers = {{"Content-Type", "application/json"},
               {std::string(bridge::CALLBACK_HEADER), "1234567"},
               {std::string(bridge::ERROR_HEADER), "7654321"},
               {std::string(bridge::INVOKE_KEY_HEADER), KEY},
               {"Origin", origin}};
  const std::string body = "{}";
  r.body.assign(body.begin(), body.end());
  return r;
}

void run_calls(benchmark::State& state, const std::string& origin) {
  testing::RecordingWindowShell shell;
  platform::WindowDescription main;
  main.label = "main";
  main.title = "Tarmel ERP";
  (void)shell.create_window(main);
  PermissionAuthority authority(build_resolved_permissions());
  bridge::Bridge bridge(shell, authority, bridge::InvokeKey::from_text(KEY), 1);
  bridge::register_builtin_groups(bridge, {"Tarmel ERP", "1.0.0", "de.tarmel.erp"}, {},
                                  [](const std::vector<std::string>&) { return success(); });
  const platform::WebViewContext caller{"main", "main"};
  const auto request = small_call(origin);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bridge.handle_protocol_request(caller, request,
                                   [&](platform::ProtocolResponse r) { bytes += r.body.size(); });
  }
  benchmark::DoNotOptimize(bytes);
}

// Local content in the main window: admitted, answered with the window title.
void BM_SmallCallAdmitted(benchmark::State& state) { run_calls(state, "tarmel://localhost"); }
// The ERP page: refused by the permissions with the not-allowed text.
void BM_SmallCallRefused(benchmark::State& state) { run_calls(state, "https://erp.tarmel.de"); }

BENCHMARK(BM_SmallCallAdmitted);
BENCHMARK(BM_SmallCallRefused);

}  // namespace

BENCHMARK_MAIN();
