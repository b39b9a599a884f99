"""The layer rule of layers.txt, checked on the sources and the libraries' links.

  check_layers.py --root DIR --table FILE --table-only
      the table itself: every built folder has a row, each row uses only rows above it
  check_layers.py --root DIR --table FILE --layer NAME [--link TARGET:DEP/FOLDER,... ...]
      every include of the folder's sources and every link of its targets

Prints each crossing with its file and line (or target) and fails when there is one.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".cpp", ".h")
# Built folders that are no layer: nothing in a layer may use them.
NOT_LAYERS = {"tests", "bench"}


class Layer:
    def __init__(self, name, folders, headers):
        self.name = name
        self.folders = folders  # may be included and linked
        self.headers = headers  # single headers that may be included

    def allowed(self):
        return ", ".join(self.folders + self.headers) or "nothing else"


def read_table(path):
    layers = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, sep, uses = line.partition(":")
            if not sep or not name.isidentifier():
                sys.exit(f"{path}:{number}: expected 'layer: uses...', got {line!r}")
            items = uses.split()
            layers.append(Layer(name, [i for i in items if "/" not in i],
                                [i for i in items if "/" in i]))
    return layers


def source_files(root, folder):
    for directory, subdirs, files in os.walk(os.path.join(root, folder)):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def check_table(root, layers):
    problems = []
    seen = set()
    for layer in layers:
        for used in layer.folders + [h.split("/", 1)[0] for h in layer.headers]:
            if used not in seen:
                problems.append(f"{layer.name} uses {used}, which is not a layer below it")
        for header in layer.headers:
            if not os.path.isfile(os.path.join(root, header)):
                print(f"note: {layer.name} may include {header}, which does not exist (yet)")
        seen.add(layer.name)
    for entry in sorted(os.listdir(root)):
        if entry.startswith(".") or entry in NOT_LAYERS or entry in seen:
            continue
        if os.path.isfile(os.path.join(root, entry, "CMakeLists.txt")):
            problems.append(f"folder {entry}/ is built but has no row in the table")
    return problems


def resolve(root, source, bracket, name):
    """The project file an include names (relative to the root), or None for a system one."""
    candidates = [os.path.join(root, name)]
    if bracket == '"':
        candidates.insert(0, os.path.join(os.path.dirname(source), name))
    for candidate in candidates:
        if os.path.isfile(candidate):
            path = os.path.relpath(os.path.realpath(candidate), os.path.realpath(root))
            return None if path.startswith("..") else path.replace(os.sep, "/")
    return None


def check_includes(root, layer):
    problems = []
    for source in source_files(root, layer.name):
        shown = os.path.relpath(source, root).replace(os.sep, "/")
        with open(source, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                target = resolve(root, source, bracket, name)
                if target is None:
                    if bracket == '"':
                        problems.append(f"{shown}:{number}: includes \"{name}\", "
                                        "which is no file of the project")
                    continue
                folder = target.split("/", 1)[0]
                if os.path.basename(target).endswith("_internal.h") and folder != layer.name:
                    problems.append(f"{shown}:{number}: includes {target}, "
                                    f"internal to {folder}/")
                elif folder != layer.name and folder not in layer.folders \
                        and target not in layer.headers:
                    problems.append(f"{shown}:{number}: includes {target}; "
                                    f"{layer.name} may include {layer.allowed()}")
    return problems


def check_links(layer, links):
    problems = []
    linkable = ", ".join(layer.folders) or "nothing else"
    for link in links:
        target, _, deps = link.partition(":")
        for dep in filter(None, deps.split(",")):
            name, _, folder = dep.partition("/")
            if folder != layer.name and folder not in layer.folders:
                problems.append(f"{target} links {name} ({folder}/); "
                                f"{layer.name} may link {linkable}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--table-only", action="store_true")
    parser.add_argument("--layer")
    parser.add_argument("--link", action="append", default=[],
                        help="TARGET:DEP/FOLDER,... the direct links of one target")
    args = parser.parse_args()
    layers = read_table(args.table)

    if args.table_only:
        problems = check_table(args.root, layers)
        for problem in problems:
            print(problem)
        print(f"layer table: {len(problems)} problem(s)" if problems else
              f"layer table: {len(layers)} layers, each using only layers below it")
        return 1 if problems else 0

    layer = next((l for l in layers if l.name == args.layer), None)
    if layer is None:
        sys.exit(f"no layer {args.layer!r} in {args.table}")
    includes = check_includes(args.root, layer)
    links = check_links(layer, args.link)
    for problem in includes + links:
        print(problem)
    if includes or links:
        print(f"{layer.name}: {len(includes)} include(s) and {len(links)} link(s) "
              "cross the layer rule")
        return 1
    print(f"{layer.name}: every include and link keeps the layer rule ({layer.allowed()})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
