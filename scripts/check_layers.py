#!/usr/bin/env python3
"""Checks that includes run one way through the layers of the tree, and prints each offence.

Each folder below may include its own files and those its row names, nothing else of ours:

    include/pmc_cfg_api/   the exported headers: host/include/ only
    src/api/               src/config/, src/pmc/, src/source/, src/report/, src/util/
    src/config/            the reading of the configuration files: src/pmc/, src/source/,
                           src/report/, src/util/
    src/pmc/               src/source/, src/util/
    src/source/            src/util/
    src/report/            the check's report and its codec, a helper like src/util/:
                           src/util/, pmc_cfg_api/json_value.h and host/include/
    src/util/              helpers of every layer: the interface's JSON types
                           (pmc_cfg_api/json_value.h, which include nothing of ours) and
                           host/include/
    host/                  the stand-in host: nothing of the plug-in
    tools/check/           the harness's report and --fix: every layer of src/
    tools/host_sim/        tools/check/ and every layer of src/
    tools/render/          tools/check/, tools/host_sim/ and every layer of src/
    tools/lsp/             tools/check/, tools/host_sim/ and every layer of src/
    tools/pmc_host/        every folder of tools/ and every layer of src/

src/api/, src/config/, src/pmc/, src/source/ and every folder of tools/ may also include
include/pmc_cfg_api/ and the stand-in's headers (host/include/), never its own host/src/. So no folder of these includes tests/, bench/ or fuzz/, src/
never includes tools/, and host/ and include/ include no layer of src/. A folder of src/ or
tools/ without a row is an offence too, so that a new folder gets its rule. An include is found
as the compiler finds it: beside the including file first, then in the include roots (the
tree's top for tools/, tests/, bench/ and fuzz/; include/ for pmc_cfg_api/; host/include/ for
host/; src/ for the rest). Exits 1 when an include breaks a rule, 0 otherwise.

Usage: check_layers.py [SOURCE_DIR]
"""

import pathlib
import posixpath
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")

PLUGIN_SRC = ("src/api", "src/config", "src/pmc", "src/source", "src/report", "src/util")
# The stand-in host's interface is its headers; host/src/ is its own.
INTERFACE = ("include/pmc_cfg_api", "host/include")
# For each layer, the folders (or single files) it may include besides its own.
LAYERS = {
    "include/pmc_cfg_api": ("host/include",),
    "src/api": ("src/config", "src/pmc", "src/source", "src/report", "src/util") + INTERFACE,
    "src/config": ("src/pmc", "src/source", "src/report", "src/util") + INTERFACE,
    "src/pmc": ("src/source", "src/util") + INTERFACE,
    "src/source": ("src/util",) + INTERFACE,
    "src/report": ("src/util", "include/pmc_cfg_api/json_value.h", "host/include"),
    "src/util": ("include/pmc_cfg_api/json_value.h", "host/include"),
    "host": (),
    "tools/check": PLUGIN_SRC + INTERFACE,
    "tools/host_sim": ("tools/check",) + PLUGIN_SRC + INTERFACE,
    "tools/render": ("tools/check", "tools/host_sim") + PLUGIN_SRC + INTERFACE,
    "tools/lsp": ("tools/check", "tools/host_sim") + PLUGIN_SRC + INTERFACE,
    "tools/pmc_host": ("tools/check", "tools/host_sim", "tools/render", "tools/lsp")
    + PLUGIN_SRC
    + INTERFACE,
}
# Folders of ours that an include may land in although no layer's row names them.
OTHERS = ("tests", "bench", "fuzz")
# Folders whose every subfolder must have a row of LAYERS.
LAYERED_PARENTS = ("src", "tools")


def within(path, folder):
    """Answers whether the tree path `path` is `folder` itself or lies below it."""
    return path == folder or path.startswith(folder + "/")


def layer_of(path):
    """Answers the layer that holds the tree path `path` (the longest row that does), or None."""
    holders = [folder for folder in LAYERS if within(path, folder)]
    return max(holders, key=len) if holders else None


def resolve(root, including, included):
    """Answers the tree path (from `root`, with '/') of the file that `#include "included"` in
    the tree path `including` names: beside the including file when one is there, else in the
    include root its first folder says."""
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(including), included))
    if not beside.startswith("../") and (root / beside).is_file():
        return beside
    if included.startswith(("tools/", "tests/", "bench/", "fuzz/")):
        return posixpath.normpath(included)
    # tools/, tests/, bench/ and fuzz/ see the tree's top, where "host/src/x.h" is the stand-in's
    # own code rather than a header of its interface.
    from_top = posixpath.normpath(included)
    if including.startswith(("tools/", "tests/", "bench/", "fuzz/")) and (root / from_top).is_file():
        return from_top
    if included.startswith("pmc_cfg_api/"):
        return "include/" + posixpath.normpath(included)
    if included.startswith("host/"):
        return "host/include/" + posixpath.normpath(included)
    return "src/" + posixpath.normpath(included)


def ours(path):
    """Answers whether the tree path `path` lies in a folder of ours (a layer, tests/, ...)."""
    return layer_of(path) is not None or any(within(path, folder) for folder in OTHERS)


def find_offences(root):
    """Answers one line per include that breaks a rule, and per folder of src/ or tools/ that has
    no row, in the order of the files' paths."""
    root = pathlib.Path(root)
    offences = []
    for parent in LAYERED_PARENTS:
        if not (root / parent).is_dir():
            continue
        for folder in sorted(p for p in (root / parent).iterdir() if p.is_dir()):
            name = f"{parent}/{folder.name}"
            has_sources = any(p.suffix in SOURCE_SUFFIXES for p in folder.rglob("*"))
            if name not in LAYERS and has_sources:
                offences.append(
                    f"{name}/ has no row in the table of layers (scripts/check_layers.py)")
    for top in sorted({folder.split("/")[0] for folder in LAYERS}):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            including = path.relative_to(root).as_posix()
            layer = layer_of(including)
            if layer is None:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for included in INCLUDE.findall(text):
                target = resolve(root, including, included)
                if not ours(target) or within(target, layer):
                    continue
                if any(within(target, allowed) for allowed in LAYERS[layer]):
                    continue
                offences.append(
                    f'{including} includes "{included}" ({layer}/ may not include {target})')
    return offences


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent.parent)
    offences = find_offences(root)
    for offence in offences:
        print(f"layers: {offence}")
    if offences:
        return 1
    print("layers: ok, includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
