#!/bin/sh
# Creates the build tree's Wine prefix once (Wine's first start is slow), with no installer
# prompts for Wine's .NET and HTML engines, and waits until Wine has written it out.
set -eu
: "${WINEPREFIX:?the Wine prefix to prepare}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
test -f "$WINEPREFIX/system.reg"
