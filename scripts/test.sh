#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test through ctest; then runs
# the unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (asan preset)
# and every fuzzer for a bounded time (fuzz preset); then cross-builds the Windows shell (windows
# preset) and runs the Windows tests under Wine (windows-dev preset), and prints their time. Any failure ends the script non-zero;
# it ends with the figures of the bridge's load test and the summary of the ci tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
mkdir -p build/ci
ctest --preset ci --output-on-failure 2>&1 | tee build/ci/ctest.log
# A configure that left out the end-to-end tests still passes ctest: the run counts only if it
# ran them. ctest closes with a time summary per label, "e2e = ... (N tests)".
e2e_tests=$(sed -nE 's/^e2e +=.*\(([0-9]+) tests?\)$/\1/p' build/ci/ctest.log)
if [ "${e2e_tests:-0}" -eq 0 ]; then
  echo "ctest ran no end-to-end test (label e2e); see the configure output of the ci preset" >&2
  exit 1
fi

cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)" >build/asan/ctest.log 2>&1 || { cat build/asan/ctest.log; exit 1; }
echo "Unit tests under the sanitizers: $(grep 'tests passed' build/asan/ctest.log)"

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
scripts/run-fuzzers.sh "${TARMEL_FUZZ_SECONDS:-25}"

# Windows: the release executable, then the tests' build and the tests under Wine, without a
# network (a namespace of their own where the loopback device can be brought up).
windows_start=$(date +%s)
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
cmake --preset windows-dev
cmake --build --preset windows-dev -j "$(nproc)"
windows_built=$(date +%s)
if unshare -n sh -c 'ip link set lo up' 2>/dev/null; then
  unshare -n sh -c 'ip link set lo up && ctest --preset windows-dev' >build/windows-dev/ctest.log 2>&1 \
    || { cat build/windows-dev/ctest.log; exit 1; }
else
  ctest --preset windows-dev >build/windows-dev/ctest.log 2>&1 || { cat build/windows-dev/ctest.log; exit 1; }
fi
windows_end=$(date +%s)
echo "Windows: built in $((windows_built - windows_start)) s, tested under Wine in $((windows_end - windows_built)) s;" \
     "$(grep 'tests passed' build/windows-dev/ctest.log)"

if [ -f build/ci/bridge-load-figures.txt ]; then cat build/ci/bridge-load-figures.txt; fi
grep -E '^[0-9]+% tests passed' build/ci/ctest.log
