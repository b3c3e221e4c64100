#!/usr/bin/env python3
"""Checks that includes run one way through the layers of the tree, and prints each offence.

    include/pmc_cfg_api/   the exported headers: include nothing of src/
    src/api/               may include src/config/, src/pmc/, src/source/, src/util/
    src/config/            the reading of the configuration files: may include src/pmc/,
                           src/source/, src/util/
    src/pmc/               may include src/source/, src/util/
    src/source/            may include src/util/
    src/util/              helpers of every layer: include none of the layers, but for the
                           interface's JSON types (pmc_cfg_api/json_value.h), which include
                           nothing of ours
    host/                  the stand-in host: includes nothing of the plug-in

No file of these includes tools/, tests/, bench/ or fuzz/. Exits 1 when an include breaks a
rule, 0 otherwise.

Usage: check_layers.py [SOURCE_DIR]
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
OUTSIDE = ("tools/", "tests/", "bench/", "fuzz/")
# For each folder, the include prefixes it must not use.
FORBIDDEN = {
    "include/pmc_cfg_api": ("api/", "pmc/", "source/", "util/"),
    "src/util": ("api/", "config/", "pmc/", "source/", "pmc_cfg_api/"),
    "src/source": ("api/", "config/", "pmc/"),
    "src/pmc": ("api/", "config/"),
    "src/config": ("api/",),
    "src/api": (),
    "host": ("pmc_cfg_api/", "api/", "pmc/", "source/", "util/"),
}
# For each folder, the includes it may use although a prefix above forbids them.
ALLOWED = {
    "src/util": ("pmc_cfg_api/json_value.h",),
}


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent.parent)
    offences = []
    for folder, forbidden in FORBIDDEN.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".inc"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for included in INCLUDE.findall(text):
                if included in ALLOWED.get(folder, ()):
                    continue
                if included.startswith(OUTSIDE + forbidden):
                    offences.append(f"{path.relative_to(root)} includes \"{included}\"")
    for offence in offences:
        print(f"layers: {offence}")
    if offences:
        return 1
    print("layers: ok, includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
