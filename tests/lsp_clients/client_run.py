"""What the sessions of editors' own clients share: the trees they edit, a fresh temporary
workspace whose path holds a space and a non-ASCII letter, the editor's home and XDG folders
inside it, and one bounded run of the editor whose output is shown when it fails.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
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


# A tree of two sources for the workspace sessions: "alpha" names a script that is missing
# (PMC503, until the script is created), "beta" misspells one attribute (PMC702) and is never
# opened before its diagnostics are looked at.
WORKSPACE_TOP = """<?xml version="1.0" encoding="UTF-8"?>
<trace_sources>
  <trace_source instanceName="alpha" configPath="alpha.xml" type="pmc"/>
  <trace_source instanceName="beta" configPath="beta.xml" type="pmc"/>
</trace_sources>
"""

WORKSPACE_ALPHA = """<?xml version="1.0" encoding="UTF-8"?>
<trace_source name="alpha">
  <script name="alpha_trace.py" enable_func="enable" disable_func="disable"/>
</trace_source>
"""

WORKSPACE_BETA = """<?xml version="1.0" encoding="UTF-8"?>
<trace_source name="beta">
  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="20" width="1"/>
    </register>
  </register_set>
  <register_set name="PMC_STRAPS" valid="1">
    <register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" rmw_msk="0x00000002">
      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>
    </register>
  </register_set>
</trace_source>
"""

# What the session writes as alpha's script once it has seen the PMC503.
WORKSPACE_SCRIPT = "def enable():\n    pass\n\n\ndef disable():\n    pass\n"


def write_workspace_tree(workspace):
    """The tree of the workspace sessions, with LF line ends; alpha_trace.py is left out."""
    for name, text in (("trace_sources.xml", WORKSPACE_TOP), ("alpha.xml", WORKSPACE_ALPHA),
                       ("beta.xml", WORKSPACE_BETA)):
        with open(os.path.join(workspace, name), "w", encoding="utf-8", newline="\n") as file:
            file.write(text)
    return WORKSPACE_SCRIPT

def write_crlf(path, text):
    with open(path, "wb") as file:
        file.write(text.replace("\n", "\r\n").encode("utf-8"))


def write_broken_tree(workspace, folder=""):
    """The top-level file and pmc.xml with its one mistake, both with CRLF line ends; pmc.xml
    in the subfolder `folder` of the workspace when one is given. Answers pmc.xml's path
    relative to the workspace, as configPath names it."""
    source = folder + "/pmc.xml" if folder else "pmc.xml"
    write_crlf(os.path.join(workspace, "trace_sources.xml"),
               TRACE_SOURCES.replace('configPath="pmc.xml"', 'configPath="%s"' % source))
    if folder:
        os.makedirs(os.path.join(workspace, folder))
    write_crlf(os.path.join(workspace, source), PMC_SOURCE)
    return source


def check_message(harness, workspace, code="PMC702"):
    """The text that `check --format=gcc` prints for the problem `code`, or "" when it prints
    none."""
    run = subprocess.run([harness, "check", "--format=gcc",
                          os.path.join(workspace, "trace_sources.xml")],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=SESSION_LIMIT_SECONDS)
    output = run.stdout.decode("utf-8", "replace")
    found = re.search(r"\.xml:\d+:\d+: \w+: (.*) \[%s\]$" % code, output, re.MULTILINE)
    if found is None:
        print("FAIL: the check does not report %s:\n%s" % (code, output))
        return ""
    return found.group(1)


EDITORS_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                            "editors.md")


def recipe(language, head):
    """The block of `language` in the editors' page that starts with `head`, or None when the
    page shows none."""
    with open(EDITORS_PAGE, encoding="utf-8") as page:
        for block in re.findall(r"^```%s\n(.*?)^```$" % language, page.read(),
                                re.MULTILINE | re.DOTALL):
            if block.startswith(head):
                return block
    return None


def harness_first_on_path(harness, env):
    """Puts the harness's folder first on the PATH of `env`, so that a recipe that runs
    `pmc-host` by name runs this harness."""
    env["PATH"] = os.path.dirname(os.path.abspath(harness)) + os.pathsep + env.get("PATH", "")


def program_found(program):
    return bool(program) and not program.endswith("-NOTFOUND") and shutil.which(program) is not None


@contextlib.contextmanager
def scratch_workspace(prefix):
    """Yields (scratch, workspace, env): a fresh folder, the workspace inside it (canonical, as
    the server answers paths), and an environment whose home and XDG folders lie in the scratch
    folder. Everything is removed afterwards."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        workspace = os.path.join(os.path.realpath(scratch), "lsp client é")
        os.mkdir(workspace)
        home = os.path.join(scratch, "home")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_STATE_HOME": os.path.join(home, "state"),
            "PMC_LSP_WORKSPACE": workspace,
        })
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[name])
        yield scratch, workspace, env
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run_editor(name, command, workspace, env, summary, logs=()):
    """Runs the editor's session and answers 0 when it ends with status 0 after printing
    `summary`, 77 when it ends with 77 (skipped), else 1, printing what it wrote and, on
    failure, the files of `logs` that exist."""
    try:
        run = subprocess.run(command, cwd=workspace, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=SESSION_LIMIT_SECONDS)
        status, output, errors = run.returncode, run.stdout, run.stderr
    except subprocess.TimeoutExpired as expired:
        status, output, errors = None, expired.stdout or b"", expired.stderr or b""

    sys.stdout.write(output.decode("utf-8", "replace"))
    if errors:
        sys.stdout.write("--- %s's standard error:\n%s" % (name, errors.decode("utf-8", "replace")))
    if status == SKIPPED:
        return SKIPPED
    passed = status == 0 and summary in output.decode("utf-8", "replace")
    if not passed:
        if status is None:
            print("FAIL: %s did not end within %d s" % (name, SESSION_LIMIT_SECONDS))
        else:
            print("FAIL: %s ended with status %d" % (name, status))
        for log in logs:
            if os.path.exists(log):
                with open(log, "rb") as file:
                    print("--- %s:\n%s" % (log, file.read().decode("utf-8", "replace")))
    return 0 if passed else 1
