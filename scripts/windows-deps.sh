#!/usr/bin/env bash
# Sets up what the Windows x64 cross-build needs, in build-win/ (the mingw preset's folder):
# the mingw-w64 compiler and Wine (Debian packages); pugixml, GoogleTest, RapidJSON, CLI11 and
# toml++ built or copied for Windows into build-win/deps/prefix; a Wine prefix of the build's own
# and build-win/wine-run.sh, the runner through which ctest starts Windows programs.
#
# Runs on a fresh Debian machine as root (or with sudo); a second run reuses what the first one
# fetched and built. No display and no input are needed. JOBS: parallel jobs (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$source_dir/build-win
jobs=${JOBS:-$(nproc)}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
deps=$build/deps      # third-party sources and builds for Windows
prefix=$deps/prefix   # where they are installed; the cross build looks for packages only here

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
step() { printf '\n== %s\n' "$*"; }

step "Packages"
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev

# Debian's libpugixml-dev has the headers and the Linux library only, so pugixml is built from
# Debian's source package, fetched with apt-get. That needs deb-src entries; when there are none,
# they are added for the suites the machine already uses.
add_source_entries() {
  local entries=/etc/apt/sources.list.d/pmc-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo[@]}" tee "$entries.sources" >/dev/null
  elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee "$entries.list" >/dev/null
  else
    # shellcheck disable=SC1091
    . /etc/os-release
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$VERSION_CODENAME" | "${sudo[@]}" tee "$entries.sources" >/dev/null
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
}

step "pugixml for Windows"
pugixml_source=$deps/src/pugixml
if [ ! -f "$pugixml_source/src/pugixml.cpp" ]; then
  rm -rf "$deps/src"
  mkdir -p "$deps/src"
  if ! apt-cache showsrc pugixml >/dev/null 2>&1; then add_source_entries; fi
  (cd "$deps/src" && apt-get source -q --download-only pugixml)
  dpkg-source -q -x "$deps"/src/pugixml_*.dsc "$pugixml_source"
fi
if [ ! -f "$prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then
  cmake -S "$pugixml_source" -B "$deps/build-pugixml" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DPUGIXML_BUILD_TESTS=OFF
  cmake --build "$deps/build-pugixml" -j"$jobs" --target install
fi

step "GoogleTest for Windows"
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$deps/build-googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON
  cmake --build "$deps/build-googletest" -j"$jobs" --target install
fi

step "RapidJSON for Windows"
# Header-only: its headers are copied, so that the cross compiler never sees the rest of
# /usr/include, whose glibc headers do not mix with mingw's.
rm -rf "$prefix/include/rapidjson"
mkdir -p "$prefix/include" "$prefix/lib/cmake/RapidJSON"
cp -r /usr/include/rapidjson "$prefix/include/"
cat >"$prefix/lib/cmake/RapidJSON/RapidJSONConfig.cmake" <<'EOF'
# RapidJSON's headers, copied from the build machine's rapidjson-dev for the Windows build.
get_filename_component(RAPIDJSON_INCLUDE_DIRS "${CMAKE_CURRENT_LIST_DIR}/../../../include" ABSOLUTE)
if(NOT TARGET RapidJSON::RapidJSON)
  add_library(RapidJSON::RapidJSON INTERFACE IMPORTED)
  set_target_properties(RapidJSON::RapidJSON PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RAPIDJSON_INCLUDE_DIRS}")
endif()
EOF

step "CLI11 for Windows"
# Header-only as well: Debian's headers and its package configuration, which finds them from
# where it lies (share/cmake/CLI11, three folders below the prefix).
rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11"
mkdir -p "$prefix/share/cmake"
cp -r /usr/include/CLI "$prefix/include/"
cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"

step "toml++ for Windows"
# The project file's reader, header-only as the harness uses it: Debian's headers, which the
# cross build finds under the prefix (its Linux library is not used).
rm -rf "$prefix/include/toml++"
cp -r /usr/include/toml++ "$prefix/include/"

step "Runtime DLLs"
# The programs find their DLLs beside them: the compiler's runtime and pugixml are copied into
# bin/, where the build puts the plug-in, the host library, the harness and the tests.
cxx=$(command -v x86_64-w64-mingw32-g++-posix)
mkdir -p "$build/bin"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  path=$("$cxx" -print-file-name=$dll)  # the bare name when the compiler has no such file
  [ -f "$path" ] || { echo "the compiler's $dll is missing" >&2; exit 1; }
  cp -u "$path" "$build/bin/"
done
cp -u "$prefix"/bin/*.dll "$build/bin/"

step "Wine"
# A prefix of its own in the build folder, made without dialogs: no Mono or Gecko installers, no
# menu entries, no debugger popping up on a crash.
wine_prefix=$build/wineprefix
cat >"$build/wine-run.sh" <<EOF
#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own Wine prefix.
export WINEPREFIX='$wine_prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d'
exec wine "\$@" </dev/null
EOF
chmod +x "$build/wine-run.sh"
if [ ! -f "$wine_prefix/system.reg" ]; then
  if ! WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
       timeout 600 wineboot -i </dev/null >"$build/wineboot.log" 2>&1; then
    cat "$build/wineboot.log" >&2
    echo "cannot make the Wine prefix $wine_prefix" >&2
    exit 1
  fi
fi
echo "windows-deps: ready in $build"
