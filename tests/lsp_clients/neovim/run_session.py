#!/usr/bin/env python3
"""One editing session of headless Neovim on a broken configuration tree, through `pmc-host lsp`.

Usage: run_session.py NVIM HARNESS

Builds the tree in a fresh temporary folder whose path holds a space and a non-ASCII letter,
asks the harness's check for the text of the tree's one problem, runs session.lua (beside this script) in `nvim --headless --clean -u NONE` with its home and XDG
folders inside the temporary folder, and passes when Neovim ends with status 0 after printing
the session's summary line. Exits 77 (skipped) when NVIM does not name a program.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
SUMMARY = "neovim session: all checks passed"
# Far above a session's few seconds, below the test's own time limit, so that a hang still
# shows what the session printed before it.
SESSION_LIMIT_SECONDS = 100

TRACE_SOURCES = """<?xml version="1.0" encoding="UTF-8"?>
<!-- The trace sources of this target: one PMC source in register mode. -->
<trace_sources>
  <trace_source instanceName="pmc" configPath="pmc.xml" type="pmc"/>
</trace_sources>
"""

# One mistake with a sure suggestion ("rmw_msk" for "rmw_mask"), on a line whose text before it
# holds letters of two and three UTF-8 bytes and one outside the Basic Multilingual Plane (four
# bytes, two UTF-16 code units), so that bytes, characters and UTF-16 units all differ there.
PMC_SOURCE = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Register mode: the source writes the PMC debug-message enable fields itself. -->
<trace_source name="pmc">
  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="20" width="1"/>
    </register>
  </register_set>
  <register_set name="PMC_STRAPS" valid="1">
    <!-- Überwachung, 日本, 𝄞 --><register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" rmw_msk="0x00000002">
      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>
    </register>
  </register_set>
  <config name="check_halt_cap" value="false"/>
</trace_source>
"""


def write_crlf(path, text):
    with open(path, "wb") as file:
        file.write(text.replace("\n", "\r\n").encode("utf-8"))


def check_message(harness, workspace):
    """The text that `check --format=gcc` prints for the mistake, or "" when it prints none."""
    run = subprocess.run([harness, "check", "--format=gcc",
                          os.path.join(workspace, "trace_sources.xml")],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=SESSION_LIMIT_SECONDS)
    output = run.stdout.decode("utf-8", "replace")
    found = re.search(r"pmc\.xml:\d+:\d+: warning: (.*) \[PMC702\]$", output, re.MULTILINE)
    if found is None:
        print("FAIL: the check does not report the mistake:\n" + output)
        return ""
    return found.group(1)


def main(argv):
    if len(argv) != 3:
        print("usage: run_session.py NVIM HARNESS", file=sys.stderr)
        return 2
    nvim, harness = argv[1], argv[2]
    if not nvim or nvim.endswith("-NOTFOUND") or shutil.which(nvim) is None:
        print("nvim not found; the Neovim session is skipped")
        return SKIPPED
    session = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.lua")

    scratch = tempfile.mkdtemp(prefix="pmc-lsp-nvim-")
    try:
        # The server answers canonical paths; the session compares them with the ones it opened.
        workspace = os.path.join(os.path.realpath(scratch), "lsp client é")
        os.mkdir(workspace)
        write_crlf(os.path.join(workspace, "trace_sources.xml"), TRACE_SOURCES)
        write_crlf(os.path.join(workspace, "pmc.xml"), PMC_SOURCE)

        home = os.path.join(scratch, "home")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_STATE_HOME": os.path.join(home, "state"),
            "NVIM_LOG_FILE": os.path.join(home, "nvim.log"),
            "PMC_LSP_HARNESS": harness,
            "PMC_LSP_WORKSPACE": workspace,
            "PMC_LSP_GCC_MESSAGE": check_message(harness, workspace),
        })
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[name])

        # The last command runs only when the session returns without quitting itself.
        command = [nvim, "--headless", "--clean", "-u", "NONE", "-i", "NONE", "-n",
                   "-S", session, "-c", "cquit 3"]
        try:
            run = subprocess.run(command, cwd=workspace, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=SESSION_LIMIT_SECONDS)
            status, output, errors = run.returncode, run.stdout, run.stderr
        except subprocess.TimeoutExpired as expired:
            status, output, errors = None, expired.stdout or b"", expired.stderr or b""

        sys.stdout.write(output.decode("utf-8", "replace"))
        if errors:
            sys.stdout.write("--- Neovim's standard error:\n" + errors.decode("utf-8", "replace"))
        passed = status == 0 and SUMMARY in output.decode("utf-8", "replace")
        if not passed:
            if status is None:
                print("FAIL: Neovim did not end within %d s" % SESSION_LIMIT_SECONDS)
            else:
                print("FAIL: Neovim ended with status %d" % status)
            # The client's log holds what the server wrote to its standard error.
            log = os.path.join(env["XDG_CACHE_HOME"], "nvim", "lsp.log")
            if os.path.exists(log):
                with open(log, "rb") as file:
                    print("--- Neovim's LSP log:\n" + file.read().decode("utf-8", "replace"))
        return 0 if passed else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
