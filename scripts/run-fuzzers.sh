#!/usr/bin/env bash
# Runs every fuzzer of the fuzz preset's build for a bounded time, starting from its committed
# seed corpus in fuzz/corpus/<name>/. New inputs go to build/fuzz/fuzz-work/corpus/<name>/
# (kept between runs), a crashing input to build/fuzz/fuzz-work/artifacts/<name>/.
# Extra libFuzzer flags of a fuzzer, if it needs any, are in fuzz/<name>.options (one line).
# Prints one line per fuzzer with its executions; exits non-zero when any fuzzer failed.
#   scripts/run-fuzzers.sh [seconds per fuzzer, default 25] [name ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-25}"
shift || true
build=build/fuzz/fuzz
work=build/fuzz/fuzz-work

if [ "$#" -gt 0 ]; then
  fuzzers=("$@")
else
  fuzzers=()
  for path in "$build"/*_fuzzer; do fuzzers+=("$(basename "$path")"); done
fi

export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
failed=0
for name in "${fuzzers[@]}"; do
  corpus="$work/corpus/$name"
  artifacts="$work/artifacts/$name"
  log="$work/$name.log"
  mkdir -p "$corpus" "$artifacts"
  options=()
  if [ -f "fuzz/$name.options" ]; then read -r -a options <"fuzz/$name.options"; fi
  if "$build/$name" "$corpus" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "${options[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    printf 'fuzz: %-28s %12s executions in %ss, %8s per second\n' "$name" "$runs" "$seconds" "$rate"
  else
    failed=1
    echo "fuzz: $name FAILED; the input that broke it is in $artifacts/"
    grep -v '^#[0-9]' "$log" | tail -n 60
  fi
done
exit "$failed"
