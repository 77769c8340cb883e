// Cost of serving the splash page: one decompression per request, and the path resolution
// with its fallbacks in front of it.
#include <benchmark/benchmark.h>

#include "context/asset_request.h"
#include "context/asset_store.h"

namespace tarmel {
namespace {

void BM_GetSplashPage(benchmark::State& state) {
  const AssetStore store = built_in_asset_store();
  for (auto _ : state) {
    auto bytes = store.get("/index.html");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_GetSplashPage);

void BM_GetMissingKey(benchmark::State& state) {
  const AssetStore store = built_in_asset_store();
  for (auto _ : state) {
    auto bytes = store.get("/erp/login");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_GetMissingKey);

// "/erp/login" misses three times before the splash page answers.
void BM_ResolveFallbackPath(benchmark::State& state) {
  const AssetStore store = built_in_asset_store();
  for (auto _ : state) {
    auto response = resolve_asset_request(store, "/erp/login?next=%2F");
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_ResolveFallbackPath);

}  // namespace
}  // namespace tarmel
