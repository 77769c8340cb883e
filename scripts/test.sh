#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci
