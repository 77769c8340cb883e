// Speed of the URL parser over the addresses the shell meets: ns per URL and heap
// allocations per URL (the result's own buffer counts as one).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "support/url/url.h"

namespace {

// Relaxed counting is enough here, because only the total matters and no other data is published
// through it.
std::atomic<long> allocations{0};

}  // namespace

// Replaces the global allocator for the whole program, so allocations made inside the parser and
// the standard containers are counted too. A size of 0 is raised to 1 because malloc(0) may return
// null, which would be mistaken for exhausted memory.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms must hand the block to free, since the replaced operator new takes it from malloc;
// the compiler may pick the sized form.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tarmel::url::parse;
using tarmel::url::Url;

struct Reference {
  std::string_view input;
  bool relative;  // resolved against BASE
};

constexpr std::string_view BASE = "https://erp.tarmel.de/erp/patienten/uebersicht?seite=2";

constexpr std::string_view TYPICAL[] = {
    "https://erp.tarmel.de/erp/patienten?id=42",
    "https://erp.tarmel.de/erp/login",
    "https://erp.tarmel.de/erp/bestellungen/neu?patient=42&rezept=7#positionen",
    "https://erp.tarmel.de/erp/lieferanten",
    "https://erp.tarmel.de/api/v1/artikel?suche=Bl%C3%BCten&seite=3",
    "http://localhost:3000/erp/dashboard",
};

// Numeric hosts, including the shorthand 0x7f.1: by the URL standard its last part fills the
// remaining three bytes, which gives 127.0.0.1.
constexpr std::string_view ADDRESSES[] = {
    "http://192.168.0.10:8080/status",
    "http://0x7f.1/",
    "http://[2001:db8::1]/erp/login",
    "http://[::ffff:192.168.0.1]:3000/",
};

// The c after the first umlaut is written as \x63 because a hex escape takes every hex digit that
// follows, and \xBCc would be read as one escape. The n in the second host is no hex digit, so it
// can stand as it is.
constexpr std::string_view INTERNATIONAL[] = {
    "https://b\xC3\xBC\x63her.de/katalog",
    "https://apotheke-m\xC3\xBCnchen.de/erp/",
    "https://xn--bcher-kva.de/",
};

constexpr std::string_view RELATIVE[] = {
    "../lieferanten", "/erp/login", "?seite=3", "#oben", "bestellung/42", "//cdn.tarmel.de/app.js",
};

constexpr std::string_view OTHER[] = {
    "ipc://localhost/plugin%3Aopener%7Copen_url",
    "tarmel://localhost/index.html",
    "data:text/html,<h1>Tarmel</h1>",
    "file:///C:/Users/erp/Dokumente/rezept.pdf",
    "blob:https://erp.tarmel.de/3f2a-11",
};

// Gives 24 references: 6 typical, 4 numeric, 3 international and 5 other ones, then 6 relative
// ones. The views point at string literals, so copying the lists is harmless.
std::vector<Reference> mixed_corpus() {
  std::vector<Reference> corpus;
  for (auto list :
       {std::vector<std::string_view>(std::begin(TYPICAL), std::end(TYPICAL)),
        std::vector<std::string_view>(std::begin(ADDRESSES), std::end(ADDRESSES)),
        std::vector<std::string_view>(std::begin(INTERNATIONAL), std::end(INTERNATIONAL)),
        std::vector<std::string_view>(std::begin(OTHER), std::end(OTHER))}) {
    for (auto input : list) corpus.push_back({input, false});
  }
  for (auto input : RELATIVE) corpus.push_back({input, true});
  return corpus;
}

// The corpus must not be empty, because both counters rest on a division by the number of URLs
// parsed. The base is parsed before the counter is read, which keeps its allocations out of the
// result.
void run(benchmark::State& state, const std::vector<Reference>& corpus) {
  const auto base = parse(BASE);
  const long before = allocations.load();
  for (auto _ : state) {
    for (const auto& reference : corpus) {
      auto url = parse(reference.input, reference.relative ? &*base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  const double urls = double(state.iterations()) * double(corpus.size());
  // A rate is urls divided by seconds, and kInvert turns it into seconds per URL: 1,000,000 URLs
  // in 0.25 s give 2.5e-7, which the console prints as 250n.
  state.counters["ns_per_url"] =
      benchmark::Counter(urls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_url"] = double(allocations.load() - before) / urls;
}

std::vector<Reference> absolute(const std::string_view* begin, const std::string_view* end) {
  std::vector<Reference> corpus;
  for (auto it = begin; it != end; ++it) corpus.push_back({*it, false});
  return corpus;
}

void BM_TypicalHttps(benchmark::State& state) {
  run(state, {{"https://erp.tarmel.de/erp/patienten?id=42", false}});
}

void BM_ErpAddresses(benchmark::State& state) {
  run(state, absolute(std::begin(TYPICAL), std::end(TYPICAL)));
}

void BM_Ipv4AndIpv6Hosts(benchmark::State& state) {
  run(state, absolute(std::begin(ADDRESSES), std::end(ADDRESSES)));
}

void BM_InternationalHosts(benchmark::State& state) {
  run(state, absolute(std::begin(INTERNATIONAL), std::end(INTERNATIONAL)));
}

void BM_RelativeAgainstBase(benchmark::State& state) {
  std::vector<Reference> corpus;
  for (auto input : RELATIVE) corpus.push_back({input, true});
  run(state, corpus);
}

void BM_MixedCorpus(benchmark::State& state) { run(state, mixed_corpus()); }

BENCHMARK(BM_TypicalHttps);
BENCHMARK(BM_ErpAddresses);
BENCHMARK(BM_Ipv4AndIpv6Hosts);
BENCHMARK(BM_InternationalHosts);
BENCHMARK(BM_RelativeAgainstBase);
BENCHMARK(BM_MixedCorpus);

}  // namespace

BENCHMARK_MAIN();
