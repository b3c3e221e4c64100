"""Checks the page of `pmc-host show --format=html` with tools others wrote: it passes
`tidy -errors`, and headless Chromium loads it, from a file and with the network's help off, into
a DOM that holds every register write of `show --format=json`, its fields and its changed bits.
Keeps the page and a screenshot of it in OUT_DIR.

    python3 check_page.py PMC_HOST OUT_DIR [pmc-host show arguments...]

Exits 77 (skipped) where tidy or chromium is missing, 1 on a failure, saying which.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile


def chromium_command(user_dir):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        return None
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + user_dir]
    # Chromium will not start as root with its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


class PageReader(html.parser.HTMLParser):
    """What the rendered DOM holds: the writes by register, each with its fields and the bits
    marked as changed."""

    def __init__(self):
        super().__init__()
        self.writes = []  # (register, {fields}, {changed bits})

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "div" and "write" in attributes.get("class", "").split():
            self.writes.append((attributes.get("data-register"), set(), set()))
        elif not self.writes:
            return
        elif tag == "g" and attributes.get("class") == "field":
            self.writes[-1][1].add(attributes.get("data-field"))
        elif tag == "rect" and "changed" in attributes.get("class", "").split():
            self.writes[-1][2].add(int(attributes.get("data-bit")))


def main():
    pmc_host, out_dir, show_arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    tidy = shutil.which("tidy")
    with tempfile.TemporaryDirectory() as user_dir:
        chromium = chromium_command(user_dir)
        if tidy is None or chromium is None:
            print("tidy or chromium is missing (scripts/setup.sh installs them)")
            return 77
        os.makedirs(out_dir, exist_ok=True)
        page = os.path.join(out_dir, "show.html")
        with open(page, "wb") as out:
            subprocess.run([pmc_host, "show", "--format=html", *show_arguments], stdout=out,
                           check=True)
        expected = json.loads(subprocess.run(
            [pmc_host, "show", "--format=json", *show_arguments], capture_output=True,
            check=True).stdout)

        tidied = subprocess.run([tidy, "-errors", "-quiet", page], capture_output=True, text=True)
        if tidied.returncode != 0:
            print("tidy -errors found errors:\n" + tidied.stderr)
            return 1

        url = "file://" + os.path.abspath(page)
        dom = subprocess.run(chromium + ["--dump-dom", url], capture_output=True, text=True,
                             timeout=120)
        if dom.returncode != 0 or "<body" not in dom.stdout:
            print("chromium could not load the page:\n" + dom.stderr)
            return 1
        subprocess.run(chromium + ["--screenshot=" + os.path.join(out_dir, "show.png"),
                                   "--window-size=1000,4200", url],
                       capture_output=True, timeout=120, check=False)

    reader = PageReader()
    reader.feed(dom.stdout)
    wanted = [(write["register"], {field["name"] for field in write["fields"]},
               {bit for bit in range(32) if (write["changed"] >> bit) & 1})
              for step in expected["steps"] for task in step["tasks"] for write in task["writes"]]
    if len(wanted) == 0:
        print("show wrote no register, nothing to check")
        return 1
    failures = 0
    if len(reader.writes) != len(wanted):
        print(f"the page shows {len(reader.writes)} register writes, show has {len(wanted)}")
        failures += 1
    for index, (want, got) in enumerate(zip(wanted, reader.writes)):
        if want != got:
            print(f"write {index}: the page shows {got}, show has {want}")
            failures += 1
    print(f"{len(wanted)} register writes checked in the rendered page, {failures} problems")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
