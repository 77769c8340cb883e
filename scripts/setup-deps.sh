#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the shell need, then builds
# the Windows build's C libraries from Debian's source packages (scripts/build-windows-deps.sh).
# Idempotent: does nothing when every package and library is present, and refreshes the package
# lists only when something must be installed. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format
  clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libbrotli-dev nlohmann-json3-dev libidn2-dev libcairo2-dev libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 xdotool imagemagick
  openbox wmctrl python3-gi x11-utils
  # The accessibility bus and its GObject bindings, through which tests read what a window shows.
  at-spi2-core gir1.2-atspi-2.0
  libjavascriptcoregtk-4.1-dev
  # The German dictionary that spell checking in text fields uses.
  hunspell-de-de
  unicode-data
  desktop-file-utils appstream lintian dpkg-dev
  openssl
  # Windows: the MinGW-w64 cross tool chain (GCC 12, posix threads), Wine 8 to run the
  # Windows tests, pefile to read the executable's resources, msitools/wixl for the installer,
  # osslsigncode to sign the executable and the installer (and to verify the signatures).
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 python3-pefile msitools wixl icoutils osslsigncode
)

# The web view SDK of the Windows build (NuGet package, pinned in the project file), restored
# into the user's NuGet cache, where cmake/WebView2Sdk.cmake finds it. The machines come with
# the .NET SDK.
if command -v dotnet >/dev/null 2>&1; then
  repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  sdk_obj="$(mktemp -d)"
  dotnet restore "$repo/tools/webview2-sdk/webview2-sdk.csproj" \
    "-p:BaseIntermediateOutputPath=$sdk_obj/" --verbosity quiet
  rm -rf "$sdk_obj"
else
  echo "setup-deps: no .NET SDK (dotnet); the Windows build cannot restore the web view SDK" >&2
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

windows_libraries() { "$(dirname "$0")/build-windows-deps.sh"; }

if [ "${#missing[@]}" -eq 0 ]; then
  windows_libraries
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
windows_libraries
