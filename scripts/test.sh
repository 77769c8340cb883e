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
ctest --preset ci 2>&1 | tee build/ci/ctest.log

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
