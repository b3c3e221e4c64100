#!/usr/bin/env python3
"""Reads the JSON output of pmc_cfg_api_bench and checks the plug-in's speed goals.

Prints, as Markdown tables, each request's median beside its anchors (simdjson, rapidjson at its
best) and its floor, a request to the last of 10,000 sources beside one to the first, every series
over the number of sources beside its floor with its fixed cost per call and its cost per source
(slopes between two counts), the series measured in turns with their floor, and the cost and
allocations of a switched-off log statement. Exits 1 when a goal is missed or a benchmark is
missing or failed, 2 on bad input.

Usage: analyse.py RESULTS.json
"""

import json
import sys

# Requests whose median may be at most this many times the simdjson anchor's.
ANCHOR_GOAL = 2.5
REQUESTS = ("get-data", "update", "check-configurability")
# Series over the number of sources, the counts they run at, and the goal of their cost per source
# (the slope between the two largest counts) over their floor's; None: the goal is checked on the
# measurement in turns below.
SERIES = {
    "getApiState": ((1, 10, 100, 1000, 10000), 2.0),
    "loadApiState": ((1, 10, 100, 1000, 10000), 2.0),
    "initSourceConfigApi": ((1, 10, 100, 1000), None),
}
# Series measured in turns with their floor, each repetition giving the ratio of the costs per
# source (the counters "perSource", "floorPerSource" and "ratio"), and the goal of that ratio.
IN_TURNS = {"initSourceConfigApi": ("100 to 1,000", 1.5)}
# Series whose cost per source near the largest count may be at most this many times the one near
# 100: the slopes 1,000 to 10,000 and 10 to 100, so that a fixed cost per call does not read as
# growth.
FLAT_GOAL = 1.2
FLAT_SERIES = ("getApiState", "loadApiState")
# A request to the last of 10,000 sources against one to the first.
LOOKUP = ("getApiResponse/get-data/source10000of10000", "getApiResponse/get-data/source1of10000")
LOOKUP_GOAL = 1.15
# A switched-off log statement against the one switch query it may cost.
LOG_GOAL = 1.5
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

    def check(self, ok, miss):
        if not ok:
            self.misses.append(miss)
        return verdict(ok)

    def calls_table(self):
        print("| Call | Median | simdjson anchor | rapidjson anchor | Floor (former recipe) "
              "| Ratio to simdjson | Goal |")
        print("| --- | ---: | ---: | ---: | ---: | ---: | --- |")
        for request in REQUESTS:
            name = f"getApiResponse/{request}"
            call = self.median(name)
            simdjson = self.median(f"anchor/simdjson/{name}")
            rapidjson = self.median(f"anchor/rapidjson/{name}")
            floor = self.median(f"floor/{name}")
            if None in (call, simdjson, rapidjson, floor):
                continue
            ratio = call / simdjson
            goal = self.check(ratio <= ANCHOR_GOAL,
                              f"{name}: {ratio:.2f} times the simdjson anchor, goal {ANCHOR_GOAL}")
            print(f"| {name} | {format_ns(call)} | {format_ns(simdjson)} | {format_ns(rapidjson)} "
                  f"| {format_ns(floor)} | {ratio:.2f} | ≤ {ANCHOR_GOAL} ({goal}) |")
        print()

    def lookup_table(self):
        last, first = (self.median(name) for name in LOOKUP)
        if self.medians.get("getApiResponse/update/firstOfAName") is None:
            self.median("getApiResponse/update/firstOfAName")
        if last is None or first is None:
            return
        ratio = last / first
        goal = self.check(ratio <= LOOKUP_GOAL,
                          f"get-data for source 10,000: {ratio:.2f} times source 1, goal {LOOKUP_GOAL}")
        print("| get-data, 10,000 sources | Median | Ratio to source 1 | Goal |")
        print("| --- | ---: | ---: | --- |")
        print(f"| source 1 | {format_ns(first)} | | |")
        print(f"| source 10,000 | {format_ns(last)} | {ratio:.2f} | ≤ {LOOKUP_GOAL} ({goal}) |")
        print()

    def series_table(self):
        print("| Series | Sources | Median | Per source (median / N) | Floor | Floor per source |")
        print("| --- | ---: | ---: | ---: | ---: | ---: |")
        medians = {}
        for series, (counts, _) in SERIES.items():
            for count in counts:
                call = self.median(f"{series}/{count}")
                floor = self.median(f"floor/{series}/{count}")
                medians[(series, count)] = (call, floor)
                if call is None or floor is None:
                    continue
                print(f"| {series} | {count:,} | {format_ns(call)} | {format_ns(call / count)} "
                      f"| {format_ns(floor)} | {format_ns(floor / count)} |")
        print()

        def slope(series, low, high, which):
            low_value = medians.get((series, low), (None, None))[which]
            high_value = medians.get((series, high), (None, None))[which]
            if low_value is None or high_value is None:
                return None
            return (high_value - low_value) / (high - low)

        print("| Series | Fixed cost per call | Per source near 100 | Per source at the top "
              "| Floor per source at the top | Ratio to floor | Goal | Flatness (top / near 100) "
              "| Goal |")
        print("| --- | ---: | ---: | ---: | ---: | ---: | --- | ---: | --- |")
        for series, (counts, goal) in SERIES.items():
            top_low, top_high = counts[-2], counts[-1]
            near = slope(series, 10, 100, 0)
            top = slope(series, top_low, top_high, 0)
            floor_top = slope(series, top_low, top_high, 1)
            ten = medians.get((series, 10), (None, None))[0]
            if None in (near, top, floor_top, ten) or floor_top <= 0 or near <= 0:
                self.misses.append(f"{series}: slopes cannot be measured")
                continue
            fixed = ten - 10 * near
            ratio = top / floor_top
            if goal is None:
                ratio_goal = "measured in turns, below"
            else:
                ratio_goal = "≤ " + str(goal) + " (" + self.check(
                    ratio <= goal, f"{series}: {ratio:.2f} times its floor per source, goal {goal}") + ")"
            flatness = top / near
            if series in FLAT_SERIES:
                flat_goal = f"≤ {FLAT_GOAL} ({self.check(flatness <= FLAT_GOAL, f'{series}: cost per source at {top_high:,} is {flatness:.2f} times the one near 100, goal {FLAT_GOAL}')})"
            else:
                flat_goal = ""
            print(f"| {series} | {format_ns(fixed)} | {format_ns(near)} "
                  f"| {format_ns(top)} ({top_low:,} to {top_high:,}) | {format_ns(floor_top)} "
                  f"| {ratio:.2f} | {ratio_goal} | {flatness:.2f} | {flat_goal} |")
        print()

    def in_turns_table(self):
        print("| Series, in turns with its floor | Sources | Per source | Floor per source "
              "| Ratio to floor | Goal |")
        print("| --- | ---: | ---: | ---: | ---: | --- |")
        for series, (counts, goal) in IN_TURNS.items():
            name = f"inTurns/{series}"
            entry = self.medians.get(name)
            if entry is None:
                self.median(name)
                continue
            try:
                per_source, floor, ratio = (
                    float(entry[key]) for key in ("perSource", "floorPerSource", "ratio"))
            except (KeyError, TypeError, ValueError):
                self.misses.append(f"{name}: its counters are missing")
                continue
            ratio_goal = self.check(
                ratio <= goal, f"{series}: {ratio:.2f} times its floor per source, goal {goal}")
            print(f"| {series} | {counts} | {format_ns(per_source)} | {format_ns(floor)} "
                  f"| {ratio:.2f} | ≤ {goal} ({ratio_goal}) |")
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
        statement = self.median("logLine/off")
        query = self.median("floor/logLine/off")
        print("| Log statement | Median | Allocations per statement | Goal |")
        print("| --- | ---: | ---: | --- |")
        if statement is not None and query is not None:
            ratio = statement / query
            goal = self.check(ratio <= LOG_GOAL,
                              f"logLine/off: {ratio:.2f} times one switch query, goal {LOG_GOAL}")
            print(f"| one switch query (floor) | {format_ns(query)} | | |")
            print(f"| logLine/off against the query | | | {ratio:.2f}, ≤ {LOG_GOAL} ({goal}) |")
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
    analysis.lookup_table()
    analysis.series_table()
    analysis.in_turns_table()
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
