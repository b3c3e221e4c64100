#!/usr/bin/env bash
# Installs WaveDrom's own renderer (the npm package wavedrom, at the version that
# tests/render_clients/wavedrom/package-lock.json pins), which tests/render_clients/wavedrom/
# render.js draws `pmc-host show --format=wavedrom` with, into DIR (a folder of the build tree),
# once, and prints DIR:
#   scripts/wavedrom_renderer.sh DIR
# A second run finds it there and downloads nothing. Node.js and npm come through setup.sh when
# the machine lacks them. Fails, saying why on stderr, where the package cannot be installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
client="$root/tests/render_clients/wavedrom"
dir=${1:?usage: wavedrom_renderer.sh DIR}

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# The pins name the install: other pins install anew.
pins="$(cat "$client/package.json" "$client/package-lock.json" | cksum | cut -d' ' -f1)"
stamp="$dir/installed-$pins"
# Two builds sharing the folder must not install into it at once.
if command -v flock >/dev/null; then
  exec 9>"$dir/.lock"
  flock 9
fi
if [ ! -f "$stamp" ] || [ ! -f "$dir/node_modules/wavedrom/package.json" ]; then
  if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    # Only where apt-get can run without asking for a password.
    if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
      echo "wavedrom_renderer.sh: node or npm is missing (scripts/setup.sh nodejs npm installs them)" >&2
      exit 1
    fi
    "$root/scripts/setup.sh" nodejs npm >&2
  fi
  rm -f "$dir"/installed-*
  cp "$client/package.json" "$client/package-lock.json" "$dir/"
  # Exactly what the lock names, without running any package's install scripts.
  if ! npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error >&2; then
    echo "wavedrom_renderer.sh: npm could not install the pinned packages into $dir" >&2
    exit 1
  fi
  (cd "$dir" && node -e '
    require("wavedrom");
    console.error("wavedrom " + require("wavedrom/package.json").version);') >&2
  touch "$stamp"
fi
echo "$dir"
