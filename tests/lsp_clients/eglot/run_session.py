#!/usr/bin/env python3
"""One editing session of Emacs' eglot on a broken configuration tree, through `pmc-host lsp`.

Usage: run_session.py EMACS HARNESS [workspace.el]

Builds the broken tree of client_run.py, its pmc.xml in the folder "sources", in a fresh
temporary folder whose path holds a space and a non-ASCII letter, asks the harness's check for the text of the tree's one problem, takes the
init.el block of docs/editors.md (the Emacs Lisp block that starts ";; init.el") as the
session's configuration, puts the harness's folder first on PATH so that the block runs as it is
written, and runs session.el (beside this script) in `emacs --batch -Q` with its home inside
the temporary folder. Passes when Emacs ends with status
0 after printing the session's summary line. Exits 77 (skipped) when EMACS does not name a
program, or when that Emacs finds no eglot (session.el ends with 77 then).

With workspace.el the tree is instead the workspace tree of client_run.py (two sources beside
the top-level file, one naming a missing script), and workspace.el runs on it in the same way,
with the script's text in PMC_LSP_SCRIPT.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import client_run  # noqa: E402

SUMMARY = "eglot session: all checks passed"
HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE_HEAD = ";; init.el"


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "workspace.el"):
        print("usage: run_session.py EMACS HARNESS [workspace.el]", file=sys.stderr)
        return 2
    session = argv[3] if len(argv) == 4 else "session.el"
    emacs, harness = argv[1], os.path.abspath(argv[2])
    if not client_run.program_found(emacs):
        print("emacs not found; the eglot session is skipped")
        return client_run.SKIPPED
    text = client_run.recipe("elisp", RECIPE_HEAD)
    if text is None:
        print("FAIL: %s shows no Emacs Lisp block starting %r"
              % (client_run.EDITORS_PAGE, RECIPE_HEAD))
        return 1

    with client_run.scratch_workspace("pmc-lsp-eglot-") as (scratch, workspace, env):
        recipe_path = os.path.join(env["HOME"], "init.el")
        os.makedirs(env["HOME"], exist_ok=True)
        with open(recipe_path, "w", encoding="utf-8") as file:
            file.write(text)
        env["PMC_LSP_RECIPE"] = recipe_path
        client_run.harness_first_on_path(harness, env)
        if session == "workspace.el":
            env["PMC_LSP_SCRIPT"] = client_run.write_workspace_tree(workspace)
        else:
            # pmc.xml in a folder of its own, so that only the recipe's project function gives
            # its buffer the server of trace_sources.xml (eglot's own guess is the file's
            # folder).
            source = client_run.write_broken_tree(workspace, "sources")
            env["PMC_LSP_SOURCE_FILE"] = source
            env["PMC_LSP_GCC_MESSAGE"] = client_run.check_message(harness, workspace)
        command = [emacs, "--batch", "-Q", "-l", os.path.join(HERE, session)]
        return client_run.run_editor("Emacs", command, workspace, env, SUMMARY)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
