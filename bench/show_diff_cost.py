"""The cost of `pmc-host show` and `pmc-host diff` as a ratio to `pmc-host check` of the same
trees: show on the bundled examples against one check of them, and diff of two trees of 1,000
register-mode sources (one file each, one field moved in the second) against two checks of them.
Each command runs ROUNDS times in turns with the check it is compared with, the order turning
round, and the medians of the wall times (the whole process: loading the plug-in, initialising,
computing, writing) give the ratios.

    python3 bench/show_diff_cost.py PMC_HOST EXAMPLES_DIR [--sources 1000] [--rounds 15]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = """<trace_source name="{name}">
  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="{lsb}" width="1"/>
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


def write_tree(folder, count, moved):
    os.makedirs(folder)
    lines = ["<trace_sources>"]
    for index in range(count):
        name = f"pmc{index}"
        lines.append(f'  <trace_source instanceName="{name}" configPath="{name}.xml" type="pmc"/>')
        lsb = 21 if moved and index == count - 1 else 20
        with open(os.path.join(folder, name + ".xml"), "w", encoding="utf-8") as out:
            out.write(SOURCE.format(name=name, lsb=lsb))
    lines.append("</trace_sources>\n")
    with open(os.path.join(folder, "trace_sources.xml"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    return os.path.join(folder, "trace_sources.xml")


def wall_time(command, allowed):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode not in allowed:
        sys.exit(f"{' '.join(command)} ended with {done.returncode}")
    return elapsed


def in_turns(rounds, parts):
    """Runs each part once a round, the order turning round; answers each part's median."""
    times = [[] for _ in parts]
    for round_index in range(rounds):
        order = list(range(len(parts)))
        order = order[round_index % len(order):] + order[:round_index % len(order)]
        for index in order:
            command, allowed = parts[index]
            times[index].append(wall_time(command, allowed))
    return [statistics.median(series) for series in times]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pmc_host")
    parser.add_argument("examples")
    parser.add_argument("--sources", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=15)
    arguments = parser.parse_args()
    host = arguments.pmc_host
    environment_switches = ("TRACE_SRC_CFG_API_DEBUG_PMC", "TRACE_SRC_DEBUG_PMC")
    for switch in environment_switches:
        os.environ.pop(switch, None)

    with tempfile.TemporaryDirectory() as scratch:
        examples = os.path.join(scratch, "examples")
        shutil.copytree(arguments.examples, examples)
        top = os.path.join(examples, "trace_sources.xml")
        show, check = in_turns(arguments.rounds, [
            ([host, "show", top], {0}),
            ([host, "check", top], {0}),
        ])
        print(f"show, bundled examples:  {show * 1000:8.1f} ms   check {check * 1000:8.1f} ms"
              f"   ratio {show / check:5.2f}")

        old = write_tree(os.path.join(scratch, "old"), arguments.sources, False)
        new = write_tree(os.path.join(scratch, "new"), arguments.sources, True)
        diff, check_old, check_new = in_turns(arguments.rounds, [
            ([host, "diff", old, new], {1}),
            ([host, "check", old], {0}),
            ([host, "check", new], {0}),
        ])
        print(f"diff, {arguments.sources} sources each: {diff * 1000:8.1f} ms   two checks "
              f"{(check_old + check_new) * 1000:8.1f} ms   ratio {diff / (check_old + check_new):5.2f}")


if __name__ == "__main__":
    main()
