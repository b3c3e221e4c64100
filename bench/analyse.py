#!/usr/bin/env python3
"""Reads the JSON output of pmc_cfg_api_bench and checks the plug-in's speed goals.

Prints, as Markdown tables, each request's median beside its anchors (simdjson, rapidjson at its
best) and its floor, a request to the last of 10,000 sources beside one to the first, every series
over the number of sources beside its floor with its fixed cost per call and its cost per source
(slopes between two counts), the check of the configuration files beside initialisation, and the
cost and allocations of a switched-off log statement. The goals (a request against its simdjson
anchor, the lookup, each series against its floor and its flatness, the check against
initialisation and its flatness) are checked on the measurements in turns ("inTurns/..."), whose
costs are timed one right after the other.
Exits 1 when a goal is missed or a benchmark is missing or failed, 2 on bad input.

Usage: analyse.py RESULTS.json
"""

import json
import re
import sys

# Requests whose median may be at most this many times the simdjson anchor's.
ANCHOR_GOAL = 2.5
REQUESTS = ("get-data", "update", "check-configurability")
# Series over the number of sources, the counts they run at, the goal of their cost per source
# (the slope between the two largest counts) over their floor's, and how their flatness is a
# goal: "own", its flatness itself; "floor's", its flatness over its floor's, for a series whose
# floor (the host's reading of a thousand files) is not flat either.
SERIES = {
    "getApiState": ((1, 10, 100, 1000, 10000), 2.0, "own"),
    "loadApiState": ((1, 10, 100, 1000, 10000), 2.0, "own"),
    "initSourceConfigApi": ((1, 10, 100, 1000), 2.0, "floor's"),
}
# The cost per source near the largest count may be at most this many times the one near 100: the
# slopes between the two largest counts and from 10 to 100, so that a fixed cost per call does not
# read as growth.
FLAT_GOAL = 1.2
# A request to the last of 10,000 sources against one to the first.
LOOKUP = ("getApiResponse/get-data/source10000of10000", "getApiResponse/get-data/source1of10000")
LOOKUP_GOAL = 1.15
# The check of the configuration files, a series over the number of sources timed in turns with
# initialisation over the same files: its cost per source (the slopes from 10 to 100 and between
# the two largest counts) may be at most CHECK_GOAL times initialisation's at the same counts, and
# its flatness at most FLAT_GOAL.
CHECK = "checkSourceConfigApi"
CHECK_COUNTS = (1, 10, 100, 1000, 10000)
CHECK_IN_TURNS_COUNTS = (10, 100, 1000, 10000)
CHECK_GOAL = 2.0
CONFIGS = ("getConfig/register", "getConfig/script")
# The language server, wall time: a didChange to its diagnostics at 10,000 sources at most
# LSP_CHANGE_GOAL times at 100, and opening 50 documents at 10,000 sources at most
# LSP_OPEN_GOAL times one check of the whole tree there (one check, with a tenth for the clock's
# noise).
LSP_COUNTS = (100, 1000, 10000)
LSP_CHANGE_GOAL = 3.0
LSP_OPEN_GOAL = 1.1
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_medians(path):
    """Answers {run name: entry} for the median aggregates, and the names of failed runs."""
    with open(path, encoding="utf-8") as stream:
        results = json.load(stream)
    medians = {}
    failed = set()
    for entry in results.get("benchmarks", []):
        # A fixed number of iterations that a benchmark sets is no part of its name.
        name = re.sub(r"/iterations:\d+(/real_time)?$", "",
                      entry.get("run_name", entry.get("name", "")))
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

    def in_turns(self, name, keys):
        """The counters `keys` of the measurement in turns `name` (their medians over its
        repetitions), or None. Every goal that compares two costs is checked on one: its costs
        are timed one right after the other, where separate benchmarks come seconds or minutes
        apart on a machine whose speed moves by more than a goal's margin."""
        entry = self.medians.get(name)
        if entry is None:
            self.median(name)
            return None
        try:
            return {key: float(entry[key]) for key in keys}
        except (KeyError, TypeError, ValueError):
            self.misses.append(f"{name}: its counters are missing")
            return None

    def check(self, ok, miss):
        if not ok:
            self.misses.append(miss)
        return verdict(ok)

    def calls_table(self):
        print("| Call | Median | simdjson anchor | rapidjson anchor | Floor (former recipe) "
              "| In turns: call, simdjson | Ratio to simdjson (in turns) | Goal |")
        print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- |")
        for request in REQUESTS:
            name = f"getApiResponse/{request}"
            call = self.median(name)
            simdjson = self.median(f"anchor/simdjson/{name}")
            rapidjson = self.median(f"anchor/rapidjson/{name}")
            floor = self.median(f"floor/{name}")
            turns = self.in_turns(f"inTurns/{name}", ("call", "simdjson", "ratio"))
            if None in (call, simdjson, rapidjson, floor, turns):
                continue
            ratio = turns["ratio"]
            goal = self.check(ratio <= ANCHOR_GOAL,
                              f"{name}: {ratio:.2f} times the simdjson anchor, goal {ANCHOR_GOAL}")
            print(f"| {name} | {format_ns(call)} | {format_ns(simdjson)} | {format_ns(rapidjson)} "
                  f"| {format_ns(floor)} | {format_ns(turns['call'])}, "
                  f"{format_ns(turns['simdjson'])} | {ratio:.2f} | ≤ {ANCHOR_GOAL} ({goal}) |")
        print()

    def lookup_table(self):
        last, first = (self.median(name) for name in LOOKUP)
        if self.medians.get("getApiResponse/update/firstOfAName") is None:
            self.median("getApiResponse/update/firstOfAName")
        turns = self.in_turns(f"inTurns/{LOOKUP[0]}", ("source1", "source10000", "ratio"))
        if last is None or first is None or turns is None:
            return
        ratio = turns["ratio"]
        goal = self.check(ratio <= LOOKUP_GOAL,
                          f"get-data for source 10,000: {ratio:.2f} times source 1, goal {LOOKUP_GOAL}")
        print("| get-data, 10,000 sources | Median | In turns | Ratio to source 1 (in turns) | Goal |")
        print("| --- | ---: | ---: | ---: | --- |")
        print(f"| source 1 | {format_ns(first)} | {format_ns(turns['source1'])} | | |")
        print(f"| source 10,000 | {format_ns(last)} | {format_ns(turns['source10000'])} "
              f"| {ratio:.2f} | ≤ {LOOKUP_GOAL} ({goal}) |")
        print()

    def series_table(self):
        print("| Series | Sources | Median | Per source (median / N) | Floor | Floor per source |")
        print("| --- | ---: | ---: | ---: | ---: | ---: |")
        medians = {}
        for series, (counts, _, _) in SERIES.items():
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

        # From the medians of the separate benchmarks: for the costs, not for the goals.
        print("| Series (medians) | Fixed cost per call | Per source near 100 "
              "| Per source at the top | Floor per source at the top | Ratio to floor "
              "| Flatness (top / near 100) |")
        print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
        for series, (counts, _, _) in SERIES.items():
            top_low, top_high = counts[-2], counts[-1]
            near = slope(series, 10, 100, 0)
            top = slope(series, top_low, top_high, 0)
            floor_top = slope(series, top_low, top_high, 1)
            ten = medians.get((series, 10), (None, None))[0]
            if None in (near, top, floor_top, ten) or floor_top <= 0 or near <= 0:
                continue
            print(f"| {series} | {format_ns(ten - 10 * near)} | {format_ns(near)} "
                  f"| {format_ns(top)} ({top_low:,} to {top_high:,}) | {format_ns(floor_top)} "
                  f"| {top / floor_top:.2f} | {top / near:.2f} |")
        print()

        print("| Series, in turns with its floor | Per source near 100 | Per source at the top "
              "| Floor per source at the top | Ratio to floor | Goal | Flatness (top / near 100) "
              "| Goal |")
        print("| --- | ---: | ---: | ---: | ---: | --- | ---: | --- |")
        for series, (counts, goal, flat) in SERIES.items():
            keys = ("perSource", "floorPerSource", "ratio", "nearPerSource", "flatness")
            if flat == "floor's":
                keys += ("floorFlatness",)
            turns = self.in_turns(f"inTurns/{series}", keys)
            if turns is None:
                continue
            slopes = [turns[key] for key in ("perSource", "floorPerSource", "nearPerSource")
                      if key in turns]
            if min(slopes) <= 0:
                self.misses.append(f"{series}: slopes in turns cannot be measured")
                continue
            top_low, top_high = counts[-2], counts[-1]
            ratio = turns["ratio"]
            ratio_goal = self.check(
                ratio <= goal, f"{series}: {ratio:.2f} times its floor per source, goal {goal}")
            flatness = turns["flatness"]
            near_text = format_ns(turns["nearPerSource"])
            flatness_text = f"{flatness:.2f}"
            if flat == "floor's":
                floor_flatness = turns["floorFlatness"]
                flatness_text += f", floor {floor_flatness:.2f}"
                flatness /= floor_flatness
                what = "its flatness over its floor's"
            else:
                what = "its flatness"
            flat_goal = f"{what} ≤ {FLAT_GOAL} (" + self.check(
                flatness <= FLAT_GOAL,
                f"{series}: {what} is {flatness:.2f} (cost per source at {top_high:,} against "
                f"near 100), goal {FLAT_GOAL}") + ")"
            print(f"| {series} | {near_text} | {format_ns(turns['perSource'])} "
                  f"({top_low:,} to {top_high:,}) | {format_ns(turns['floorPerSource'])} "
                  f"| {ratio:.2f} | ≤ {goal} ({ratio_goal}) | {flatness_text} | {flat_goal} |")
        print()

    def check_table(self):
        """The check of the configuration files beside initialisation over the same files."""
        init_series = SERIES["initSourceConfigApi"][0]
        print("| Check (medians) | Sources | Median | Per source (median / N) "
              "| Initialisation per source (median / N) |")
        print("| --- | ---: | ---: | ---: | ---: |")
        for count in CHECK_COUNTS:
            call = self.median(f"{CHECK}/{count}")
            if call is None:
                continue
            init = self.medians.get(f"initSourceConfigApi/{count}")
            init_text = ""
            if count in init_series and init is not None:
                init_text = format_ns(nanoseconds(init) / count)
            print(f"| {CHECK} | {count:,} | {format_ns(call)} | {format_ns(call / count)} "
                  f"| {init_text} |")
        print()

        per_count = tuple(f"{kind}{count}" for count in CHECK_IN_TURNS_COUNTS
                          for kind in ("check", "init"))
        keys = per_count + ("nearPerSource", "perSource", "initNearPerSource", "initPerSource",
                            "floorPerSource", "ratio", "nearRatio", "flatness", "initFlatness",
                            "floorFlatness")
        turns = self.in_turns(f"inTurns/{CHECK}", keys)
        if turns is None:
            return
        slopes = ("nearPerSource", "perSource", "initNearPerSource", "initPerSource",
                  "floorPerSource")
        if min(turns[key] for key in slopes) <= 0:
            self.misses.append(f"{CHECK}: slopes in turns cannot be measured")
            return
        print("| Check, in turns with initialisation | Sources | Check per source (call / N) "
              "| Initialisation per source (call / N) | Ratio |")
        print("| --- | ---: | ---: | ---: | ---: |")
        for count in CHECK_IN_TURNS_COUNTS:
            check, init = turns[f"check{count}"], turns[f"init{count}"]
            print(f"| {CHECK} | {count:,} | {format_ns(check)} | {format_ns(init)} "
                  f"| {check / init:.2f} |")
        print()

        low, high = CHECK_IN_TURNS_COUNTS[-2], CHECK_IN_TURNS_COUNTS[-1]
        print("| Check, in turns (slopes) | Check per source | Initialisation per source "
              "| Ratio to initialisation | Goal |")
        print("| --- | ---: | ---: | ---: | --- |")
        for label, check, init, ratio in (
                ("near 100 (10 to 100)", "nearPerSource", "initNearPerSource", "nearRatio"),
                (f"at the top ({low:,} to {high:,})", "perSource", "initPerSource", "ratio")):
            goal = self.check(
                turns[ratio] <= CHECK_GOAL,
                f"{CHECK}: {turns[ratio]:.2f} times initialisation's cost per source {label}, "
                f"goal {CHECK_GOAL}")
            print(f"| {label} | {format_ns(turns[check])} | {format_ns(turns[init])} "
                  f"| {turns[ratio]:.2f} | ≤ {CHECK_GOAL} ({goal}) |")
        print()

        flatness = turns["flatness"]
        goal = self.check(
            flatness <= FLAT_GOAL,
            f"{CHECK}: its flatness is {flatness:.2f} (cost per source at {high:,} against near "
            f"100), goal {FLAT_GOAL}")
        print("| Check, in turns (flatness: top / near 100) | Check | Goal | Initialisation "
              "| Host's reading (floor) |")
        print("| --- | ---: | --- | ---: | ---: |")
        print(f"| {low:,} to {high:,} against 10 to 100 | {flatness:.2f} | ≤ {FLAT_GOAL} ({goal}) "
              f"| {turns['initFlatness']:.2f} | {turns['floorFlatness']:.2f} |")
        print()

    def one_line_table(self):
        """The check of one line of ignored elements: linear in the line's length."""
        name = f"inTurns/{CHECK}/oneLine"
        turns = self.in_turns(name, ("nearPerElement", "perElement", "flatness"))
        if turns is None:
            return
        flatness = turns["flatness"]
        goal = self.check(
            flatness <= FLAT_GOAL,
            f"{name}: its flatness is {flatness:.2f} (cost per element from 10,000 to 100,000 "
            f"against 1,000 to 10,000), more than {FLAT_GOAL}")
        print("| Check of one line of ignored elements, in turns | 1,000 to 10,000 "
              "| 10,000 to 100,000 | Flatness | Goal |")
        print("| --- | ---: | ---: | ---: | --- |")
        print(f"| per element | {format_ns(turns['nearPerElement'])} "
              f"| {format_ns(turns['perElement'])} | {flatness:.2f} | ≤ {FLAT_GOAL} ({goal}) |")
        print()

    def lsp_table(self):
        """The language server on big trees: a change to its diagnostics, and 50 documents
        opened, wall time."""
        name = "inTurns/lsp/didChange"
        turns = self.in_turns(name, [f"change{count}" for count in LSP_COUNTS] + ["ratio"])
        opened = self.in_turns("inTurns/lsp/didOpen50", ("open50", "whole", "change", "ratio"))
        if turns is None or opened is None:
            return
        ratio = turns["ratio"]
        goal = self.check(
            ratio <= LSP_CHANGE_GOAL,
            f"{name}: a change at 10,000 sources takes {ratio:.1f} times one at 100, more "
            f"than {LSP_CHANGE_GOAL}")
        header = " | ".join(f"{count:,} sources" for count in LSP_COUNTS)
        print(f"| Language server, in turns | {header} | 10,000 against 100 | Goal |")
        print("| --- |" + " ---: |" * len(LSP_COUNTS) + " ---: | --- |")
        cells = " | ".join(f"{turns[f'change{count}']:.2f} ms" for count in LSP_COUNTS)
        print(f"| didChange to its diagnostics | {cells} | {ratio:.1f} | ≤ {LSP_CHANGE_GOAL} "
              f"({goal}) |")
        open_ratio = opened["ratio"]
        open_goal = self.check(
            open_ratio <= LSP_OPEN_GOAL,
            f"inTurns/lsp/didOpen50: opening 50 documents takes {open_ratio:.2f} checks, more "
            f"than {LSP_OPEN_GOAL}")
        print()
        print("| At 10,000 sources, in turns | 50 didOpen to diagnostics | one whole check "
              "| one didChange | Ratio to the whole check | Goal |")
        print("| --- | ---: | ---: | ---: | ---: | --- |")
        print(f"| opening 50 documents | {opened['open50']:.2f} ms | {opened['whole']:.1f} ms "
              f"| {opened['change']:.2f} ms | {open_ratio:.3f} | ≤ {LSP_OPEN_GOAL} ({open_goal}) |")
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
        """What a switched-off log statement costs beside one switch query, and what it
        allocates: shown, not a goal."""
        query = self.median("floor/logLine/off")
        turns = self.in_turns("inTurns/logLine/off", ("statement", "query", "ratio"))
        print("| Log statement | Median | Allocations per statement |")
        print("| --- | ---: | ---: |")
        if query is not None and turns is not None:
            print(f"| one switch query (floor) | {format_ns(query)} | |")
            print(f"| logLine/off against the query, in turns ({format_ns(turns['statement'])} "
                  f"and {format_ns(turns['query'])}) | {turns['ratio']:.2f} times | |")
        for name in ("logLine/off", "logLine/on"):
            entry = self.medians.get(name)
            if entry is None:
                self.median(name)
                continue
            allocations = entry.get("allocs")
            shown = "not counted" if allocations is None else f"{allocations:g}"
            print(f"| {name} | {format_ns(nanoseconds(entry))} | {shown} |")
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
    analysis.check_table()
    analysis.one_line_table()
    analysis.lsp_table()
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
