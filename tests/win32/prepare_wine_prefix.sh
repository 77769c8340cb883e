#!/bin/sh
# Creates the build tree's Wine prefix once (Wine's first start is slow), with no installer
# prompts for Wine's .NET and HTML engines, and waits until Wine has written it out. A first
# start that fails (wineboot now and then ends non-zero on a loaded machine) is reported and
# tried again on a fresh prefix, three times at most.
set -u
: "${WINEPREFIX:?the Wine prefix to prepare}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
attempt=1
while [ ! -f "$WINEPREFIX/system.reg" ]; do
  if [ "$attempt" -gt 3 ]; then
    echo "the Wine prefix $WINEPREFIX could not be prepared" >&2
    exit 1
  fi
  if ! wineboot -i >"$WINEPREFIX.wineboot.log" 2>&1; then
    echo "wineboot failed (attempt $attempt):" >&2
    tail -n 20 "$WINEPREFIX.wineboot.log" >&2
  fi
  wineserver -w || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  attempt=$((attempt + 1))
done
