#!/usr/bin/env bash
# Installs what building and testing the plug-in needs, with apt-get, and nothing when all of it
# is present. Extra Debian package names may be given as arguments.
set -euo pipefail

packages=(cmake ninja-build g++ clang make python3 rapidjson-dev libpugixml-dev libcli11-dev
          libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils abigail-tools
          pkgconf neovim tidy chromium emacs-nox elpa-eglot "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
