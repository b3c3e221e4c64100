#!/usr/bin/env bash
# Builds the plug-in, the stand-in host library, the pmc-host harness and the tests for Windows
# x64 with mingw-w64, checks the plug-in's exports, runs the test suite under Wine and runs the
# harness's demo session under Wine, comparing its answers with those of the Linux build.
#
# Runs on a fresh Debian machine as root (or with sudo), installing what it needs; a second run
# reuses what the first one fetched and built. No display and no input are needed.
#
# Environment: PMC_WINDOWS_BUILD_DIR (default build-win) and PMC_WINDOWS_REFERENCE_DIR (default
# build-winref, the Linux build the demo session is compared with), relative to the source tree
# or absolute; JOBS (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

absolute() { case "$1" in /*) echo "$1" ;; *) echo "$source_dir/$1" ;; esac; }
build=$(absolute "${PMC_WINDOWS_BUILD_DIR:-build-win}")
reference=$(absolute "${PMC_WINDOWS_REFERENCE_DIR:-build-winref}")
jobs=${JOBS:-$(nproc)}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
deps=$build/deps      # third-party sources and builds for Windows
prefix=$deps/prefix   # where they are installed; the cross build looks for packages only here

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
step() { printf '\n== %s\n' "$*"; }
started=$SECONDS

step "Packages"
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
cxx=$(command -v $triplet-g++-posix)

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

step "Wine"
# A prefix of its own in the build folder, made without dialogs: no Mono or Gecko installers, no
# menu entries, no debugger popping up on a crash.
wine_prefix=$build/wineprefix
runner=$build/wine-run.sh
mkdir -p "$build/bin"
cat >"$runner" <<EOF
#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own Wine prefix.
export WINEPREFIX='$wine_prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d'
exec wine "\$@" </dev/null
EOF
chmod +x "$runner"
if [ ! -f "$wine_prefix/system.reg" ]; then
  if ! WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
       timeout 600 wineboot -i </dev/null >"$build/wineboot.log" 2>&1; then
    cat "$build/wineboot.log" >&2
    echo "cannot make the Wine prefix $wine_prefix" >&2
    exit 1
  fi
fi
# One wine server, with Wine's own services, for the whole run; all of it ends on the way out.
# The services start here, away from any pipe: started by a test, they would inherit its output
# and keep it open, and whoever reads that output would wait for them to the end.
WINEPREFIX=$wine_prefix wineserver -w
WINEPREFIX=$wine_prefix wineserver -p
trap 'WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true' EXIT
"$runner" cmd /c exit >/dev/null 2>&1

step "Windows build"
# The programs find their DLLs beside them: the compiler's runtime and pugixml are copied into
# bin/, where the build puts the plug-in, the host library, the harness and the tests.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  path=$("$cxx" -print-file-name=$dll)  # the bare name when the compiler has no such file
  [ -f "$path" ] || { echo "the compiler's $dll is missing" >&2; exit 1; }
  cp -u "$path" "$build/bin/"
done
cp -u "$prefix"/bin/*.dll "$build/bin/"
cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$runner"
cmake --build "$build" -j"$jobs"

step "Exports of the plug-in"
plugin=$(find "$build/bin" -maxdepth 1 -name '*pmc_cfg_api.dll' | head -n 1)
[ -n "$plugin" ] || { echo "no plug-in DLL in $build/bin" >&2; exit 1; }
# The names in the export table, one a line (the table ends at the first empty line).
exports=$("$triplet-objdump" -p "$plugin" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } NF == 0 { table = 0 }
       table { print $NF }')
missing=0
for name in createSourceConfigApi setupSourceConfigApiDependency setSourceConfigApiFuncPtr \
            initSourceConfigApi getSourceConfigApiName getSourceConfigApiResponse \
            deleteSourceConfigApi dbgSrcCfg; do
  if grep -qx "$name" <<<"$exports"; then
    echo "exported: $name"
  else
    echo "NOT EXPORTED: $name"
    missing=1
  fi
done
# The exported classes: their vtables, type information and constructors.
for class in 20TraceSourceConfigApi 12ITraceSource; do
  symbols=$(grep -c "pmc_cfg_api$class" <<<"$exports" || true)
  if grep -qx "_ZTVN11pmc_cfg_api${class}E" <<<"$exports" &&
     grep -qx "_ZTIN11pmc_cfg_api${class}E" <<<"$exports" &&
     grep -q "^_ZN11pmc_cfg_api${class}C[12]E" <<<"$exports"; then
    echo "exported: class pmc_cfg_api::${class#[0-9][0-9]} ($symbols symbols)"
  else
    echo "NOT EXPORTED: class pmc_cfg_api::${class#[0-9][0-9]}"
    missing=1
  fi
done
if [ "$missing" -ne 0 ]; then
  echo "$(basename "$plugin") lacks exports the host needs" >&2
  exit 1
fi

step "Tests under Wine"
tests_status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$jobs" | tee "$build/ctest.log" ||
  tests_status=$?
# "N% tests passed, F tests failed out of T"
read -r failed total < <(sed -n 's/.* tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' \
  "$build/ctest.log" | tail -n 1) || true
failed=${failed:-0}
total=${total:-0}
[ "$tests_status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1  # ctest failed before counting
skipped=$(grep -c '(Skipped)$' "$build/ctest.log" || true)  # ctest counts them as passed

step "Demo session under Wine, compared with Linux"
cmake -S "$source_dir" -B "$reference" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPMC_CFG_API_BUILD_TESTS=OFF >/dev/null
cmake --build "$reference" -j"$jobs" --target pmc-host pmc_cfg_api pmc_examples >/dev/null
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
"$reference/bin/pmc-host" --script "$reference/config/demo_session.txt" --json \
  >"$build/demo-linux.jsonl"
"$runner" "$build/bin/pmc-host.exe" --script "$(windows_path "$build/config/demo_session.txt")" \
  --json >"$build/demo-windows.jsonl"
demo_status=0
python3 "$source_dir/scripts/compare_sessions.py" "$build/demo-linux.jsonl" \
  "$build/demo-windows.jsonl" || demo_status=$?

step "Summary"
echo "Windows build, tests and demo session took $((SECONDS - started)) s"
if [ "$demo_status" -eq 0 ]; then
  echo "demo session under Wine: same answers as on Linux"
else
  echo "demo session under Wine: answers DIFFER from Linux"
fi
# The demo comparison counts as one more test.
echo "windows: $((total - failed - skipped + (demo_status == 0))) passed," \
  "$((failed + (demo_status != 0))) failed, $skipped skipped"
[ "$tests_status" -eq 0 ] && [ "$demo_status" -eq 0 ]
