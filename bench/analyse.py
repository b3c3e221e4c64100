#!/usr/bin/env python3
"""Reads the JSON output of pmc_cfg_api_bench and checks the plug-in's speed goals.

Prints, as Markdown tables, each call's median beside its floor's median and their ratio, the cost
per source of every series over the number of sources, and the allocations of a switched-off log
statement. Exits 1 when a goal is missed or a benchmark is missing or failed, 2 on bad input.

Usage: analyse.py RESULTS.json
"""

import json
import sys

# Calls whose median may be at most this many times their floor's.
RATIO_GOALS = {
    "getApiResponse/get-data": 1.5,
    "getApiResponse/update": 1.5,
}
# Series whose cost per source may vary at most this much (largest over smallest) over these counts.
FLAT_GOALS = {
    "getApiState": (1.5, (10, 100, 1000)),
    "loadApiState": (1.5, (10, 100, 1000)),
}
REQUESTS = ("get-data", "update", "check-configurability")
SERIES = {
    "getApiState": (1, 10, 100, 1000),
    "loadApiState": (1, 10, 100, 1000),
    "initSourceConfigApi": (1, 10, 100),
}
CONFIGS = ("getConfig/register", "getConfig/script")
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_medians(path):
    """Answers {run name: entry} for the median aggregates, and the names of failed runs."""
    with open(path, encoding="utf-8") as stream:
        results = json.load(stream)
    medians = {}
    failed = set()
    for entry in results.get("benchmarks", []):
        name = entry.get("run_name", entry.get("name", ""))
        if entry.get("error_occurred"):
            failed.add(name)
            continue
        # Without repetitions there are no aggregates: the single run is its own median.
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        if entry.get("run_type") == "aggregate" or name not in medians:
            medians[name] = entry
    return medians, failed


def nanoseconds(entry):
    return entry["cpu_time"] * UNIT_NS[entry.get("time_unit", "ns")]


def format_ns(value):
    if value >= 1e6:
        return f"{value / 1e6:.2f} ms"
    if value >= 1e3:
        return f"{value / 1e3:.2f} µs"
    return f"{value:.0f} ns"


def verdict(ok):
    return "met" if ok else "MISSED"


class Analysis:
    def __init__(self, medians, failed):
        self.medians = medians
        self.failed = failed
        self.misses = []

    def median(self, name):
        entry = self.medians.get(name)
        if entry is None:
            why = "failed" if name in self.failed else "missing"
            self.misses.append(f"benchmark {name} {why}")
            return None
        return nanoseconds(entry)

    def calls_table(self):
        print("| Call | Median | Floor | Ratio | Goal |")
        print("| --- | ---: | ---: | ---: | --- |")
        names = [f"getApiResponse/{request}" for request in REQUESTS]
        for series, counts in SERIES.items():
            names += [f"{series}/{count}" for count in counts]
        names.append("logLine/off")
        for name in names:
            call = self.median(name)
            floor = self.median(f"floor/{name}")
            if call is None or floor is None:
                continue
            ratio = call / floor
            goal = RATIO_GOALS.get(name)
            if goal is None:
                goal_text = ""
            else:
                ok = ratio <= goal
                goal_text = f"≤ {goal} ({verdict(ok)})"
                if not ok:
                    self.misses.append(f"{name}: {ratio:.2f} times its floor, goal {goal}")
            print(f"| {name} | {format_ns(call)} | {format_ns(floor)} | {ratio:.2f} | {goal_text} |")
        print()

    def series_table(self):
        print("| Series | Sources | Median | Per source | Floor per source | Goal |")
        print("| --- | ---: | ---: | ---: | ---: | --- |")
        for series, counts in SERIES.items():
            per_source = {}
            for count in counts:
                call = self.median(f"{series}/{count}")
                floor = self.median(f"floor/{series}/{count}")
                if call is None:
                    continue
                per_source[count] = call / count
                floor_text = format_ns(floor / count) if floor is not None else ""
                print(f"| {series} | {count} | {format_ns(call)} | {format_ns(call / count)} "
                      f"| {floor_text} | |")
            goal, flat_counts = FLAT_GOALS.get(series, (None, counts[1:]))
            values = [per_source[count] for count in flat_counts if count in per_source]
            if len(values) < 2:
                continue
            spread = max(values) / min(values)
            span = f"{flat_counts[0]} to {flat_counts[-1]}"
            if goal is None:
                goal_text = f"spread {spread:.2f} ({span})"
            else:
                ok = spread <= goal
                goal_text = f"spread {spread:.2f} ({span}), ≤ {goal} ({verdict(ok)})"
                if not ok:
                    self.misses.append(
                        f"{series}: cost per source varies {spread:.2f} times from {span}, goal {goal}")
            print(f"| {series} | | | | | {goal_text} |")
        print()

    def config_table(self):
        print("| Call | Median |")
        print("| --- | ---: |")
        for name in CONFIGS:
            call = self.median(name)
            if call is not None:
                print(f"| {name}(2) | {format_ns(call)} |")
        print()

    def lock_table(self):
        """The uncontended cost of the call lock, beside the cheapest and a typical locked call."""
        lock = self.median("callLock/uncontended")
        request = self.median("getApiResponse/get-data")
        name = self.median("getApiName")
        if lock is None or request is None or name is None:
            return
        print("| Call lock | Median | Share of get-data |")
        print("| --- | ---: | ---: |")
        print(f"| lock and unlock, uncontended | {format_ns(lock)} | {100 * lock / request:.1f} % |")
        print(f"| getApiName (locked) | {format_ns(name)} | |")
        print()

    def allocation_table(self):
        print("| Log statement | Median | Allocations per statement | Goal |")
        print("| --- | ---: | ---: | --- |")
        for name, must_allocate in (("logLine/off", False), ("logLine/on", True)):
            entry = self.medians.get(name)
            if entry is None:
                self.median(name)
                continue
            allocations = entry.get("allocs")
            if allocations is None:
                self.misses.append(f"{name} reports no allocation counter")
                continue
            if must_allocate:
                # The control: when it counts nothing, the counter of the other row proves nothing.
                ok = allocations > 0
                goal_text = f"> 0, the counter works ({verdict(ok)})"
                if not ok:
                    self.misses.append(f"{name}: the allocation counter saw nothing")
            else:
                ok = allocations == 0
                goal_text = f"0 ({verdict(ok)})"
                if not ok:
                    self.misses.append(f"{name}: {allocations:g} allocations per statement, goal 0")
            print(f"| {name} | {format_ns(nanoseconds(entry))} | {allocations:g} | {goal_text} |")
        print()


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        medians, failed = load_medians(argv[1])
    except (OSError, ValueError, KeyError) as error:
        print(f"analyse.py: cannot read {argv[1]}: {error}", file=sys.stderr)
        return 2
    analysis = Analysis(medians, failed)
    analysis.calls_table()
    analysis.series_table()
    analysis.config_table()
    analysis.lock_table()
    analysis.allocation_table()
    for name in sorted(failed):
        analysis.misses.append(f"benchmark {name} failed")
    if analysis.misses:
        for miss in dict.fromkeys(analysis.misses):
            print(f"MISSED: {miss}")
        return 1
    print("All goals met.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
