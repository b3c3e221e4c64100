#!/usr/bin/env bash
# Installs the npm packages of VS Code's protocol that tests/lsp_clients/node/client.js drives
# the language server with (vscode-jsonrpc and vscode-languageserver-protocol, at the versions
# that tests/lsp_clients/node/package-lock.json pins) into DIR (a folder of the build tree), once,
# and prints DIR:
#   scripts/lsp_node_client.sh DIR
# A second run finds them there and downloads nothing. Node.js and npm come through setup.sh when
# the machine lacks them. Fails, saying why on stderr, where the packages cannot be installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
client="$root/tests/lsp_clients/node"
dir=${1:?usage: lsp_node_client.sh DIR}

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
if [ ! -f "$stamp" ] || [ ! -f "$dir/node_modules/vscode-languageserver-protocol/package.json" ] ||
   [ ! -f "$dir/node_modules/vscode-jsonrpc/package.json" ]; then
  if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    # Only where apt-get can run without asking for a password.
    if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
      echo "lsp_node_client.sh: node or npm is missing (scripts/setup.sh nodejs npm installs them)" >&2
      exit 1
    fi
    "$root/scripts/setup.sh" nodejs npm >&2
  fi
  rm -f "$dir"/installed-*
  cp "$client/package.json" "$client/package-lock.json" "$dir/"
  # Exactly what the lock names, without running any package's install scripts.
  if ! npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error >&2; then
    echo "lsp_node_client.sh: npm could not install the pinned packages into $dir" >&2
    exit 1
  fi
  (cd "$dir" && node -e '
    require("vscode-jsonrpc/node");
    require("vscode-languageserver-protocol/node");
    for (const name of ["vscode-jsonrpc", "vscode-languageserver-protocol"])
      console.error(name + " " + require(name + "/package.json").version);') >&2
  touch "$stamp"
fi
echo "$dir"
