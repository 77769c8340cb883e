#!/usr/bin/env bash
# Builds the C libraries that the shell's core needs on Windows and that Debian ships no MinGW
# package of, from Debian's own source packages, with the MinGW-w64 cross compiler:
#   brotli   (decoder for the asset store; encoder for the unit tests that compress fixtures)
#   libidn2  (IDNA for the URL parser's host step, with its included libunistring)
# Static libraries and headers land in build/mingw-deps/prefix; the windows presets read them
# from there. The deb-src entry lives in a private apt configuration under build/mingw-deps,
# so the machine's own package sources are not changed. Does nothing when the prefix is complete.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD/build/mingw-deps"
prefix="$root/prefix"
host=x86_64-w64-mingw32
stamp="$prefix/.complete"
[ -f "$stamp" ] && exit 0

apt_dir="$root/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
         "$root/src" "$prefix"
cat >"$apt_dir/sources.list.d/debian-src.sources" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
: >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root -q)
apt-get "${apt_opts[@]}" update >/dev/null
cd "$root/src"
rm -rf brotli-* libidn2-*
apt-get "${apt_opts[@]}" source brotli libidn2 >/dev/null

jobs="$(nproc)"

# brotli: its own CMake build, static only.
brotli_src="$(find . -maxdepth 1 -type d -name 'brotli-*' | head -1)"
cmake -S "$brotli_src" -B brotli-build -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$OLDPWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DBROTLI_DISABLE_TESTS=ON -DBROTLI_BUNDLED_MODE=OFF >/dev/null
cmake --build brotli-build -j "$jobs" --target brotlidec-static brotlienc-static brotlicommon-static >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp brotli-build/libbrotli*-static.a "$prefix/lib/"
cp -r "$brotli_src/c/include/brotli" "$prefix/include/"

# libidn2: autotools, static only, with the libunistring it carries.
idn_src="$(find . -maxdepth 1 -type d -name 'libidn2-*' | head -1)"
mkdir -p idn2-build
(cd idn2-build && "../$idn_src/configure" --host="$host" --prefix="$prefix" --disable-shared \
   --enable-static --disable-doc --disable-nls --disable-valgrind-tests \
   --without-libiconv-prefix --without-libunistring-prefix >/dev/null)
make -C idn2-build/gl -j "$jobs" >>idn2-build.log 2>&1 || { tail -40 idn2-build.log; exit 1; }
make -C idn2-build/unistring -j "$jobs" >>idn2-build.log 2>&1 || { tail -40 idn2-build.log; exit 1; }
make -C idn2-build/lib -j "$jobs" install >>idn2-build.log 2>&1 || { tail -40 idn2-build.log; exit 1; }
touch "$stamp"
echo "Windows libraries ready in $prefix"
