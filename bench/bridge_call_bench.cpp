// In-process cost of one small page call: read the protocol request, check the key, class the
// caller, admit, dispatch and build the response. No web view is involved.
#include <benchmark/benchmark.h>

#include "tests/support/test_bridge.h"

namespace {

using namespace tarmel;

void run_calls(benchmark::State& state, std::string_view origin) {
  testing::TestBridge test(build_resolved_permissions(), 1);
  const platform::WebViewContext caller{"main", "main"};
  const auto request = testing::ipc_post("plugin:window|title", "{}", origin, "1234567", "7654321");
  std::size_t bytes = 0;
  for (auto _ : state) {
    test.bridge.handle_protocol_request(
        caller, request, [&](platform::ProtocolResponse r) { bytes += r.body.size(); });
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
