#!/usr/bin/env python3
"""Compares two runs of one pmc-host session (--json output, one JSON object a line): the
reference run, on Linux, and the Windows run, under Wine.

Every "cmd" line and every notification must agree, except what depends on where the build
lives or on the machine:
- the directory that a generated Python script adds to sys.path (the build folder's path) is
  replaced by a placeholder; on each side it must be the collateral root's "test" target;
- the outcome of a script task is left out when the Windows side could not start a Python
  interpreter at all (Wine has none).
Prints what differs and exits 1, or prints a closing line with the number of lines compared.
"""

import json
import re
import sys

SCRIPT_DIRECTORY = re.compile(r'sys\.path\.append\("((?:[^"\\]|\\.)*)"\)')
NO_INTERPRETER = ("Can't recognize 'python", "is not recognized as an internal or external command")


def read_lines(path):
    with open(path, encoding="utf-8") as file:
        return [json.loads(line) for line in file if line.strip()]


def compared(lines):
    """The lines that take part: the commands' answers and the notifications, in order."""
    return [line for line in lines if "cmd" in line or line.get("event") == "notification"]


def script_descriptions(lines):
    """The descriptions of every script task that the session's configurations held."""
    found = set()

    def walk(configuration):
        for task in configuration.get("tasks", []):
            if task.get("type") == "message":
                found.add(task.get("description"))
        for nested in configuration.get("configurations", []):
            walk(nested)

    for line in lines:
        if line.get("cmd") == "config":
            walk(line.get("configuration", {}))
    return found


def without_script_directory(value, directories):
    """`value` with the sys.path directory of every script text replaced by a placeholder."""
    if isinstance(value, dict):
        return {key: without_script_directory(item, directories) for key, item in value.items()}
    if isinstance(value, list):
        return [without_script_directory(item, directories) for item in value]
    if isinstance(value, str):
        def placeholder(match):
            directories.append(match.group(1).encode().decode("unicode_escape"))
            return 'sys.path.append("<collateral directory>")'
        return SCRIPT_DIRECTORY.sub(placeholder, value)
    return value


def main(reference_path, windows_path):
    reference_all = read_lines(reference_path)
    windows_all = read_lines(windows_path)
    scripts = script_descriptions(reference_all) | script_descriptions(windows_all)
    reference = compared(reference_all)
    windows = compared(windows_all)
    problems = []
    notes = set()
    if len(reference) != len(windows):
        problems.append(f"{len(reference)} lines on Linux, {len(windows)} on Windows")

    for number, (linux_line, windows_line) in enumerate(zip(reference, windows), start=1):
        directories = {"Linux": [], "Windows": []}
        linux_line = without_script_directory(linux_line, directories["Linux"])
        windows_line = without_script_directory(windows_line, directories["Windows"])
        for side, found in directories.items():
            for directory in found:
                if not directory.replace("\\", "/").endswith("/../targets/test"):
                    problems.append(f"line {number}: {side} script directory {directory!r}")
        if windows_line.get("cmd") == "apply" and linux_line.get("cmd") == "apply":
            for linux_task, windows_task in zip(linux_line.get("tasks", []),
                                                windows_line.get("tasks", [])):
                if (windows_task.get("description") in scripts and not windows_task.get("ok") and
                        any(text in windows_task.get("message", "") for text in NO_INTERPRETER)):
                    notes.add(windows_task.get("description"))
                    for task in (linux_task, windows_task):
                        task.pop("ok", None)
                        task.pop("message", None)
        if linux_line != windows_line:
            problems.append(f"line {number} differs:\n  Linux:   {json.dumps(linux_line)}\n"
                            f"  Windows: {json.dumps(windows_line)}")

    for description in sorted(notes):
        print(f"not compared: the outcome of script task {description!r} "
              "(no Python interpreter under Wine)")
    for problem in problems:
        print(problem)
    if problems:
        print(f"demo session: {len(problems)} differences between Linux and Windows")
        return 1
    print(f"demo session: {len(reference)} lines compared, Linux and Windows agree")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: compare_sessions.py REFERENCE.jsonl WINDOWS.jsonl")
    sys.exit(main(sys.argv[1], sys.argv[2]))
