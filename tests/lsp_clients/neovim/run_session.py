#!/usr/bin/env python3
"""One session of headless Neovim on a configuration tree, through `pmc-host lsp`.

Usage: run_session.py NVIM HARNESS [SESSION]

SESSION (beside this script) is session.lua, the default, shared_server.lua or workspace.lua.

session.lua edits the broken tree of client_run.py: the harness's check gives the text of the
tree's one problem, and the session drives the client itself.

shared_server.lua edits a clean tree of two sources as a user does, with the ftplugin of
docs/editors.md (the Lua block that starts "-- ftplugin/xml.lua") installed in a runtime folder
of its own and the harness's folder first on PATH, so that the recipe runs as it is written.

workspace.lua works on the whole tree of client_run.py's workspace sessions with only some of
its files open: diagnostics of a file never opened, a missing script created on disk, a source
renamed across two files and the outline of a source's file.

Each runs in `nvim --headless --clean -u NONE` with its home and XDG folders inside a fresh
temporary folder whose path holds a space and a non-ASCII letter, and passes when Neovim ends
with status 0 after printing the session's summary line. Exits 77 (skipped) when NVIM does not
name a program.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import client_run  # noqa: E402

SUMMARY = "neovim session: all checks passed"
HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE_HEAD = "-- ftplugin/xml.lua"

# The top-level file of the workspace sessions names the two sources here too.
SHARED_TOP = client_run.WORKSPACE_TOP

SHARED_SOURCE = """<?xml version="1.0" encoding="UTF-8"?>
<trace_source name="@NAME@">
  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="20" width="1"/>
    </register>
  </register_set>
  <register_set name="PMC_STRAPS" valid="1">
    <register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" rmw_mask="0x00000002">
      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>
    </register>
  </register_set>
  <config name="check_halt_cap" value="false"/>
</trace_source>
"""


def prepare_broken_tree(harness, workspace, env):
    client_run.write_broken_tree(workspace)
    env["PMC_LSP_HARNESS"] = harness
    env["PMC_LSP_GCC_MESSAGE"] = client_run.check_message(harness, workspace)
    return True


def prepare_shared_tree(harness, workspace, env):
    with open(os.path.join(workspace, "trace_sources.xml"), "w", encoding="utf-8") as file:
        file.write(SHARED_TOP)
    for name in ("alpha", "beta"):
        with open(os.path.join(workspace, name + ".xml"), "w", encoding="utf-8") as file:
            file.write(SHARED_SOURCE.replace("@NAME@", name))
    text = client_run.recipe("lua", RECIPE_HEAD)
    if text is None:
        print("FAIL: %s shows no Lua block starting %r" % (client_run.EDITORS_PAGE, RECIPE_HEAD))
        return False
    runtime = os.path.join(env["HOME"], "runtime")
    os.makedirs(os.path.join(runtime, "ftplugin"))
    with open(os.path.join(runtime, "ftplugin", "xml.lua"), "w", encoding="utf-8") as file:
        file.write(text)
    env["PMC_LSP_RUNTIME"] = runtime
    client_run.harness_first_on_path(harness, env)
    return True


def prepare_workspace_tree(harness, workspace, env):
    env["PMC_LSP_SCRIPT"] = client_run.write_workspace_tree(workspace)
    env["PMC_LSP_HARNESS"] = harness
    return True


PREPARE = {"session.lua": prepare_broken_tree, "shared_server.lua": prepare_shared_tree,
           "workspace.lua": prepare_workspace_tree}


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] not in PREPARE):
        print("usage: run_session.py NVIM HARNESS [%s]" % "|".join(PREPARE), file=sys.stderr)
        return 2
    nvim, harness = argv[1], os.path.abspath(argv[2])
    name = argv[3] if len(argv) == 4 else "session.lua"
    if not client_run.program_found(nvim):
        print("nvim not found; the Neovim session is skipped")
        return client_run.SKIPPED

    with client_run.scratch_workspace("pmc-lsp-nvim-") as (scratch, workspace, env):
        env["NVIM_LOG_FILE"] = os.path.join(env["HOME"], "nvim.log")
        if not PREPARE[name](harness, workspace, env):
            return 1
        # The last command runs only when the session returns without quitting itself.
        command = [nvim, "--headless", "--clean", "-u", "NONE", "-i", "NONE", "-n",
                   "-S", os.path.join(HERE, name), "-c", "cquit 3"]
        # The client's log holds what the server wrote to its standard error.
        log = os.path.join(env["XDG_CACHE_HOME"], "nvim", "lsp.log")
        return client_run.run_editor("Neovim", command, workspace, env, SUMMARY, [log])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
