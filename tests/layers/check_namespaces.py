"""Lists the symbols a layer's libraries and objects define for the program that are not in
the layer's namespace, read with nm, and fails when there is any: every name of a layer
is its folder's (console::Screen, ui::LineField), so that none of them takes a name of the
global namespace.

  check_namespaces.py --layer NAME FILE...   (static libraries or object files)

Counted are the strong external symbols (functions and data, nm's T, D, B, R); weak ones
are inline functions and template instances that every user emits again. A program's
main is allowed, and so is the data the sanitizers add.
"""

import argparse
import re
import subprocess
import sys

MEMBER = re.compile(r"^(.*?):$")
SYMBOL = re.compile(r"^[0-9a-fA-F]*\s+([TDBR])\s+(.*)$")
# "vtable for console::Backend": the class's, in its namespace.
SPECIAL = re.compile(r"^(?:vtable|typeinfo|typeinfo name|VTT|construction vtable) for ")
TOOLCHAIN = re.compile(r"^(?:__odr_asan|_+asan|__sancov|__ubsan)")


def outside(path, layer):
    """(object file, symbol) of each strong symbol outside namespace layer."""
    out = subprocess.run(["nm", "--defined-only", "--extern-only", "-C", path], check=True,
                         capture_output=True, text=True).stdout
    member = path
    for line in out.splitlines():
        header = MEMBER.match(line.strip())
        if header and not SYMBOL.match(line):
            member = header.group(1)
            continue
        symbol = SYMBOL.match(line.strip())
        if not symbol:
            continue
        name = SPECIAL.sub("", symbol.group(2))
        if name == "main" or TOOLCHAIN.match(name) or name.startswith(layer + "::"):
            continue
        yield member, name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--layer", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    paths = [p for argument in args.files for p in argument.split(";") if p]
    found = [s for path in paths for s in outside(path, args.layer)]
    for member, name in sorted(found):
        print(f"{member}: {name}")
    if found:
        print(f"{args.layer}: {len(found)} symbol(s) outside namespace {args.layer}")
        return 1
    print(f"{args.layer}: every symbol in namespace {args.layer} in {len(paths)} file(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
