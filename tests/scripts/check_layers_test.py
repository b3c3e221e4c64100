#!/usr/bin/env python3
"""The layer check (scripts/check_layers.py) on small trees made in a temporary folder: each case
writes a few files and expects the check's offences, in order, and its exit status."""

import contextlib
import importlib.util
import io
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"
module_spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(check_layers)


def include(*names):
    return "".join(f'#include "{name}"\n' for name in names)


# (name, {tree path: text}, expected offences). Every tree is a complete one: what no case writes
# does not exist.
CASES = [
    ("the layers as they are meant",
     {"include/pmc_cfg_api/entry_points.h": include("host/sequencer.h", "pmc_cfg_api/export.h"),
      "src/api/entry_points.cpp": include("config/check.h", "report/check_report.h", "pmc/a.h",
                                          "util/log_line.h", "pmc_cfg_api/entry_points.h"),
      "src/config/check.cpp": include("report/rules.h", "pmc/settings.h", "util/host_path.h"),
      "src/report/check_report.cpp": include("util/json_text.h", "pmc_cfg_api/json_value.h"),
      "src/util/json_text.h": include("pmc_cfg_api/json_value.h", "host/debug_ctl.h"),
      "host/src/debug_ctl.cpp": include("host/debug_ctl.h", "mutex.h"),
      "host/src/mutex.h": "",
      "tools/check/fix_files.cpp": include("report/check_report.h", "config/format.h"),
      "tools/host_sim/session.cpp": include("tools/check/check_report.h", "host/configuration.h"),
      "tools/render/sarif_log.cpp": include("tools/check/check_report.h",
                                            "tools/host_sim/session_output.h"),
      "tools/lsp/features/hover.cpp": include("tools/lsp/protocol.h", "tools/host_sim/session.h",
                                              "config/format.h"),
      "tools/pmc_host/main.cpp": include("tools/lsp/server.h", "tools/render/check_text.h",
                                         "tools/pmc_host/cli.h", "pmc_cfg_api/version.h")},
     []),
    ("a tools folder that includes a later one",
     {"tools/host_sim/session.cpp": include("tools/pmc_host/cli.h"),
      "tools/check/fix_files.cpp": include("tools/host_sim/options.h")},
     ['tools/check/fix_files.cpp includes "tools/host_sim/options.h"'
      " (tools/check/ may not include tools/host_sim/options.h)",
      'tools/host_sim/session.cpp includes "tools/pmc_host/cli.h"'
      " (tools/host_sim/ may not include tools/pmc_host/cli.h)"]),
    ("a back edge written relative to the including file",
     {"tools/host_sim/session.cpp": include("../pmc_host/cli.h"),
      "tools/pmc_host/cli.h": ""},
     ['tools/host_sim/session.cpp includes "../pmc_host/cli.h"'
      " (tools/host_sim/ may not include tools/pmc_host/cli.h)"]),
    ("the renderers and the language server do not include each other",
     {"tools/render/plain_renderer.cpp": include("tools/lsp/protocol.h"),
      "tools/lsp/server.cpp": include("tools/render/check_text.h")},
     ['tools/lsp/server.cpp includes "tools/render/check_text.h"'
      " (tools/lsp/ may not include tools/render/check_text.h)",
      'tools/render/plain_renderer.cpp includes "tools/lsp/protocol.h"'
      " (tools/render/ may not include tools/lsp/protocol.h)"]),
    ("tools include neither tests, benchmarks nor fuzz targets",
     {"tools/render/check_text.cpp": include("tests/support/include/temp_dir.h",
                                             "bench/bench_support.h", "fuzz/fuzz_support.h")},
     ['tools/render/check_text.cpp includes "tests/support/include/temp_dir.h"'
      " (tools/render/ may not include tests/support/include/temp_dir.h)",
      'tools/render/check_text.cpp includes "bench/bench_support.h"'
      " (tools/render/ may not include bench/bench_support.h)",
      'tools/render/check_text.cpp includes "fuzz/fuzz_support.h"'
      " (tools/render/ may not include fuzz/fuzz_support.h)"]),
    ("the plug-in includes nothing of the harness",
     {"src/config/check.cpp": include("tools/check/check_rules.h")},
     ['src/config/check.cpp includes "tools/check/check_rules.h"'
      " (src/config/ may not include tools/check/check_rules.h)"]),
    ("the host and the exported headers include none of the plug-in's layers",
     {"host/src/reg_set.cpp": include("config/register_sets.h", "util/host_path.h"),
      "include/pmc_cfg_api/entry_points.h": include("config/check.h", "report/check_report.h")},
     ['host/src/reg_set.cpp includes "config/register_sets.h"'
      " (host/ may not include src/config/register_sets.h)",
      'host/src/reg_set.cpp includes "util/host_path.h"'
      " (host/ may not include src/util/host_path.h)",
      'include/pmc_cfg_api/entry_points.h includes "config/check.h"'
      " (include/pmc_cfg_api/ may not include src/config/check.h)",
      'include/pmc_cfg_api/entry_points.h includes "report/check_report.h"'
      " (include/pmc_cfg_api/ may not include src/report/check_report.h)"]),
    ("the report is a helper below the reader",
     {"src/report/rules.h": include("config/diagnostic.h", "pmc_cfg_api/entry_points.h"),
      "src/pmc/trace_source.cpp": include("report/check_report.h"),
      "src/util/file_text.cpp": include("report/check_report.h")},
     ['src/pmc/trace_source.cpp includes "report/check_report.h"'
      " (src/pmc/ may not include src/report/check_report.h)",
      'src/report/rules.h includes "config/diagnostic.h"'
      " (src/report/ may not include src/config/diagnostic.h)",
      'src/report/rules.h includes "pmc_cfg_api/entry_points.h"'
      " (src/report/ may not include include/pmc_cfg_api/entry_points.h)",
      'src/util/file_text.cpp includes "report/check_report.h"'
      " (src/util/ may not include src/report/check_report.h)"]),
    ("the harness uses the stand-in's headers, never its own code",
     {"tools/lsp/transport.h": include("host/src/mutex.h", "host/debug_ctl.h"),
      "host/src/mutex.h": "",
      "host/include/host/debug_ctl.h": ""},
     ['tools/lsp/transport.h includes "host/src/mutex.h"'
      " (tools/lsp/ may not include host/src/mutex.h)"]),
    ("a new folder needs a row of its own",
     {"tools/dap/server.cpp": include("tools/check/check_report.h")},
     ["tools/dap/ has no row in the table of layers (scripts/check_layers.py)"]),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    file = pathlib.Path(root) / path
                    file.parent.mkdir(parents=True, exist_ok=True)
                    file.write_text(text, encoding="utf-8")
                self.assertEqual(check_layers.find_offences(root), expected)
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    status = check_layers.main(["check_layers.py", root])
                self.assertEqual(status, 1 if expected else 0)
                lines = out.getvalue().splitlines()
                self.assertEqual(
                    lines, [f"layers: {offence}" for offence in expected] or
                    ["layers: ok, includes run one way"])


if __name__ == "__main__":
    unittest.main()
