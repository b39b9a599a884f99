#!/usr/bin/env python3
"""make lint: clang-format in check mode on every source file, clang-tidy on every
source of the layers (the libraries and the programs' mains), through the
compile_commands.json of a configured build, and the sequencing check of every source
(scripts/check_sequencing.py: two side effects in one argument list). Prints each finding,
then a summary by tool and check, and fails when there is any.

  scripts/lint.py --build DIR [-j N]
"""

import argparse
import concurrent.futures
import difflib
import json
import os
import re
import subprocess
import sys
from collections import Counter

import check_sequencing

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_SUFFIXES = (".cpp", ".h")
NOT_LAYERS = {"tests", "bench"}
FINDING = re.compile(r"^(?P<file>[^:\s][^:]*):(?P<line>\d+):(?P<col>\d+): "
                     r"(?P<kind>warning|error): (?P<text>.*?)(?: \[(?P<check>[^\]]+)\])?$")


def built_folders():
    """The folders the build takes in (each has a CMakeLists.txt), layers and the rest."""
    return sorted(entry for entry in os.listdir(ROOT)
                  if not entry.startswith(".")
                  and os.path.isfile(os.path.join(ROOT, entry, "CMakeLists.txt")))


def sources(folders):
    for folder in folders:
        for directory, subdirs, files in os.walk(os.path.join(ROOT, folder)):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(directory, name)


def shown(path):
    return os.path.relpath(path, ROOT)


def format_findings(files, jobs):
    """(file, first changed line, lines changed) of each file clang-format would change."""
    def check(path):
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            before = f.read().splitlines()
        result = subprocess.run(["clang-format", "--style=file", path], cwd=ROOT,
                                capture_output=True, text=True, errors="surrogateescape")
        if result.returncode != 0:
            sys.exit(f"lint: clang-format failed on {shown(path)}: {result.stderr.strip()}")
        after = result.stdout.splitlines()
        changed, first = 0, None
        matcher = difflib.SequenceMatcher(None, before, after, autojunk=False)
        for tag, i1, i2, j1, j2 in matcher.get_opcodes():
            if tag != "equal":
                changed += max(i2 - i1, j2 - j1)
                first = i1 + 1 if first is None else first
        return (path, first, changed) if changed else None

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return [r for r in pool.map(check, files) if r]


def tidy_config_problem():
    """What clang-tidy says against .clang-tidy, empty when it reads it: a file it cannot
    parse it sets aside for its defaults and checks every source clean without a word."""
    result = subprocess.run(["clang-tidy", "--dump-config"], cwd=ROOT, capture_output=True,
                            text=True)
    return result.stderr.strip() if result.returncode != 0 or result.stderr.strip() else ""


def tidy_findings(build, files, jobs):
    """Unique (file, line, column, check, text) of clang-tidy, a header's once."""
    def check(path):
        result = subprocess.run(["clang-tidy", "--quiet", "-p", build, path], cwd=ROOT,
                                capture_output=True, text=True)
        found = []
        for line in result.stdout.splitlines():
            match = FINDING.match(line)
            if match:
                found.append((os.path.realpath(match["file"]), int(match["line"]),
                              int(match["col"]), match["check"] or "clang-diagnostic-error",
                              match["text"]))
        if result.returncode != 0 and not found:
            found.append((path, 1, 1, "clang-tidy-failed",
                          (result.stderr.strip().splitlines() or ["no output"])[-1]))
        return found

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return sorted({f for found in pool.map(check, files) for f in found})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a configured build directory")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"lint: {database} is missing; configure the build first")

    problem = tidy_config_problem()
    if problem:
        sys.exit(f"lint: clang-tidy cannot read .clang-tidy:\n{problem}")

    folders = built_folders()
    formatting = format_findings(list(sources(folders)), args.j)
    sequencing = []
    for path in sources(folders):
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            for line, name, effects in check_sequencing.findings(f.read()):
                sequencing.append((path, line, name, effects))

    layers = {os.path.join(ROOT, f) + os.sep for f in folders if f not in NOT_LAYERS}
    with open(database, encoding="utf-8") as f:
        compiled = sorted({os.path.realpath(entry["file"]) for entry in json.load(f)})
    tidied = [path for path in compiled if any(path.startswith(l) for l in layers)]
    tidy = tidy_findings(build, tidied, args.j)

    for path, line, changed in formatting:
        print(f"{shown(path)}:{line}: {changed} line(s) differ from .clang-format [clang-format]")
    for path, line, col, check, text in tidy:
        print(f"{shown(path)}:{line}:{col}: {text} [{check}]")
    for path, line, name, effects in sequencing:
        print(f"{shown(path)}:{line}: {name}() takes {' and '.join(effects)} as arguments, in "
              "an order the compiler chooses; give each its own statement [sequencing]")

    print()
    print(f"clang-format: {len(formatting)} of {sum(1 for _ in sources(folders))} files need "
          f"formatting, {sum(f[2] for f in formatting)} lines"
          + (" (clang-format -i FILE)" if formatting else ""))
    by_check = Counter(check for *_, check, _ in tidy)
    print(f"clang-tidy: {len(tidy)} finding(s) in {len(tidied)} files"
          + (", by check:" if tidy else ""))
    for check, count in sorted(by_check.items(), key=lambda item: (-item[1], item[0])):
        print(f"  {count:5d}  {check}")
    print(f"sequencing: {len(sequencing)} call(s) with two side effects in one argument list")
    if formatting or tidy or sequencing:
        print("lint: FAILED")
        return 1
    print("lint: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
