#!/usr/bin/env bash
# Installs the SARIF validator, the SARIF SDK's multitool, from the npm registry into DIR (a
# folder of the build tree), once, and prints the path of its program:
#   scripts/sarif_validator.sh DIR
# A second run finds it there and downloads nothing. Node.js and npm come through setup.sh when
# the machine lacks them. Fails, saying why on stderr, where the validator cannot be installed.
set -euo pipefail
version=5.7.0
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:?usage: sarif_validator.sh DIR}

if [ "$(uname -s)" != Linux ] || [ "$(uname -m)" != x86_64 ]; then
  echo "sarif_validator.sh: the multitool is installed for Linux on x86-64 only" >&2
  exit 1
fi
tool="$dir/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
stamp="$dir/installed-$version"

mkdir -p "$dir"
# Two builds sharing the folder must not install into it at once.
if command -v flock >/dev/null; then
  exec 9>"$dir/.lock"
  flock 9
fi
if [ ! -f "$stamp" ] || [ ! -x "$tool" ]; then
  if ! command -v npm >/dev/null; then
    # Only where apt-get can run without asking for a password.
    if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
      echo "sarif_validator.sh: npm is missing (scripts/setup.sh nodejs npm installs it)" >&2
      exit 1
    fi
    "$root/scripts/setup.sh" nodejs npm >&2
  fi
  rm -f "$dir"/installed-*
  npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error \
    "@microsoft/sarif-multitool@$version" "@microsoft/sarif-multitool-linux@$version" >&2
  # Its install script would make it executable; npm may not run install scripts.
  chmod u+x "$tool"
  "$tool" --version >&2
  touch "$stamp"
fi
echo "$tool"
