#!/usr/bin/env python3
"""Compares two builds of pmc_cfg_api_bench on one series, in paired rounds.

On a machine whose speed moves within seconds, two runs made minutes apart do not compare. Each
round here runs the binary of the tree before and the one after, one right after the other (the
order alternating from round to round), on one pinned core, and takes from each its cost per
source and the ratio of that cost to its floor's: the two ratios of a round come from the same
minute. Printed: the medians over the rounds, and in how many rounds the later tree did better.
Each binary must come from a build tree of its own, as it loads the stand-in library of its tree.

Usage: pair.py [--rounds N] [--core C] [--series init|load|save | --benchmark NAME]
               BEFORE_BINARY AFTER_BINARY
With --benchmark, each round takes the CPU time of that one benchmark instead (its exact name,
such as getApiResponse/get-data/source10000of10000).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

# Per series: the benchmark, the two counts whose slope is its cost per source, and the two counts
# of the slope near 100 that its flatness divides by (None: no flatness goal).
SERIES = {
    "init": ("initSourceConfigApi", (100, 1000), None),
    "load": ("loadApiState", (1000, 10000), (10, 100)),
    "save": ("getApiState", (1000, 10000), (10, 100)),
}


def run_filter(binary, pattern, core):
    """Answers {benchmark run name: CPU time in ns} for one run of the benchmarks `pattern`
    matches, on core `core`, with the log switches off."""
    command = [binary, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.2",
               "--benchmark_format=json"]
    env = dict(os.environ)
    env.pop("TRACE_SRC_CFG_API_DEBUG_PMC", None)
    env.pop("TRACE_SRC_DEBUG_PMC", None)
    output = subprocess.run(command, check=True, capture_output=True, text=True, env=env,
                            preexec_fn=lambda: os.sched_setaffinity(0, {core})).stdout
    units = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    return {entry["name"]: entry["cpu_time"] * units[entry.get("time_unit", "ns")]
            for entry in json.loads(output)["benchmarks"]}


def run_once(binary, name, counts, core):
    """Answers {benchmark run name: CPU time in ns} for one run of the series and its floor."""
    pattern = "^(floor/)?%s/(%s)$" % (name, "|".join(str(count) for count in counts))
    return run_filter(binary, pattern, core)


def measure_one(binary, name, core):
    """Answers (CPU time in ns,) of one run of the benchmark `name`."""
    return (run_filter(binary, "^%s$" % name, core)[name],)


def measure(binary, series, core):
    """Answers (cost per source, its ratio to the floor's, flatness or None) of one run."""
    name, (low, high), near = series
    counts = {low, high} | (set(near) if near else set())
    times = run_once(binary, name, sorted(counts), core)

    def slope(prefix, a, b):
        at = lambda count: times["%s%s/%d" % (prefix, name, count)]
        return (at(b) - at(a)) / (b - a)

    cost = slope("", low, high)
    flatness = cost / slope("", *near) if near else None
    return cost, cost / slope("floor/", low, high), flatness


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--core", type=int, default=3)
    parser.add_argument("--series", choices=sorted(SERIES), default="init")
    parser.add_argument("--benchmark")
    parser.add_argument("before")
    parser.add_argument("after")
    args = parser.parse_args()
    series = SERIES[args.series]
    before, after = [], []
    for round_number in range(args.rounds):
        pair = [(args.before, before), (args.after, after)]
        for binary, results in pair if round_number % 2 == 0 else reversed(pair):
            if args.benchmark:
                results.append(measure_one(binary, args.benchmark, args.core))
            else:
                results.append(measure(binary, series, args.core))

    def median(results, index):
        return statistics.median(result[index] for result in results)

    name = args.benchmark or series[0]
    print("%s, %d rounds on core %d" % (name, args.rounds, args.core))
    print("| | Before | After | After better in |")
    print("| --- | ---: | ---: | ---: |")
    if args.benchmark:
        rows = [("CPU time (ns)", 0, "%.0f")]
    else:
        rows = [("cost per source (ns)", 0, "%.0f"), ("ratio to floor", 1, "%.3f")]
        if series[2]:
            rows.append(("flatness", 2, "%.3f"))
    for label, index, form in rows:
        better = sum(1 for b, a in zip(before, after) if a[index] < b[index])
        print(("| %s | " + form + " | " + form + " | %d of %d |") %
              (label, median(before, index), median(after, index), better, args.rounds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
