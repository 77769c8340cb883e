#!/usr/bin/env bash
# Installs what is missing, builds the dev preset, starts the development ERP server on
# http://localhost:3000 and the shell against it. The server stops when the shell exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)" --target tarmel-erp tarmel-dev-erp-server

build/dev/tarmel-dev-erp-server &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The development ERP server did not start (is port 3000 in use?)." >&2
    exit 1
  fi
  sleep 0.1
done

status=0
build/dev/tarmel-erp || status=$?
exit "$status"
