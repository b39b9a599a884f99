"""Lists the writable global data of one layer's libraries and objects, read with nm, and
fails when there is any: state lives in the session object that is passed along.

  check_globals.py --layer NAME [--allow SOURCE] FILE...   (static libraries or object files)

Counted are all defined data symbols, local and global, in writable sections: .data and
.bss with their per-symbol sections (-fdata-sections), thread-local .tdata and .tbss, and
common symbols; that takes in static members, function-local statics and their guard
variables. Read-only data with relocations (.data.rel.ro) is constant and not counted.

--allow names the one source file of the layer (ending_signals.cpp) whose object may hold
writable data: what a signal handler must reach cannot be passed to it. Its symbols are
listed as allowed and do not fail the check.
"""

import argparse
import os
import re
import subprocess
import sys

WRITABLE_SECTION = re.compile(r"^\.(data|bss|tdata|tbss)(\..*)?$|^\*COM\*$")
READ_ONLY_SECTION = re.compile(r"^\.data\.rel\.ro(\..*)?$")
MEMBER = re.compile(r"^Symbols from (.*?)(?:\[(.*)\])?:$")

# Data the toolchain adds to every build of a file; none of it is program state.
TOOLCHAIN = [
    re.compile(r"^__odr_asan[._]"),  # AddressSanitizer: one-definition-rule indicators
    re.compile(r"^_+asan_"),  # AddressSanitizer: registration of instrumented globals
    re.compile(r"^\.L"),  # assembler-local labels (the sanitizers' source locations)
    re.compile(r"^__unnamed_[0-9]+$"),  # clang: the sanitizers' tables of instrumented data
    re.compile(r"^_ZStL8__ioinit$"),  # std::ios_base::Init of <iostream> (GCC before 13)
    re.compile(r"^DW\.ref\."),  # the unwinder's reference to the exception personality
]


def writable_symbols(path):
    """(object file, class letter, mangled name, section, size) of each writable symbol."""
    out = subprocess.run(["nm", "--defined-only", "--format=sysv", path], check=True,
                         capture_output=True, text=True).stdout
    member = os.path.basename(path)
    for line in out.splitlines():
        header = MEMBER.match(line.strip())
        if header:
            member = header.group(2) or os.path.basename(header.group(1))
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) != 7:
            continue
        name, _, letter, kind, size, _, section = fields
        if kind == "FUNC" or READ_ONLY_SECTION.match(section):
            continue
        if not WRITABLE_SECTION.match(section) and letter != "C":
            continue
        if any(pattern.match(name) for pattern in TOOLCHAIN):
            continue
        yield member, letter, name, section, int(size, 16) if size else 0


def demangled(names):
    """Readable names; a clone suffix (clang's "_ZN...E.0") is kept beside the name."""
    if not names:
        return {}
    split = [re.match(r"^(.*?)((?:\.[0-9]+)?)$", name).groups() for name in names]
    out = subprocess.run(["c++filt"], input="\n".join(base for base, _ in split), check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return {name: readable + suffix
            for name, readable, (_, suffix) in zip(names, out, split)}


def source_of(name):
    """The source a member came from, without its suffixes: "x.cpp.o" (CMake), "x.o", "x.cpp"."""
    return name.removesuffix(".o").removesuffix(".cpp")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--layer", required=True)
    parser.add_argument("--allow", default=None,
                        help="the source file whose object may hold writable data")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    # A program's objects come as one list argument from CMake.
    paths = [p for argument in args.files for p in argument.split(";") if p]
    found = []
    for path in paths:
        # A library by its file name, a program's object by the program (CMake's <name>.dir).
        library = os.path.basename(path)
        if library.endswith(".o"):
            library = os.path.basename(os.path.dirname(path)).removesuffix(".dir")
        found += [(library,) + symbol for symbol in writable_symbols(path)]
    allowed = [s for s in found if args.allow and source_of(s[1]) == source_of(args.allow)]
    found = [s for s in found if s not in allowed]
    readable = demangled(sorted({symbol[3] for symbol in found + allowed}))
    for library, member, letter, name, section, size in sorted(allowed):
        place = section.split(".")[1] if section.startswith(".") else section
        print(f"allowed: {library}({member}): {letter} {readable[name]}  [{place}, {size} bytes]")
    for library, member, letter, name, section, size in sorted(found):
        place = section.split(".")[1] if section.startswith(".") else section
        print(f"{library}({member}): {letter} {readable[name]}  [{place}, {size} bytes]")
    if found:
        print(f"{args.layer}: {len(found)} writable global(s) "
              f"in {len({(s[0], s[1]) for s in found})} object file(s)")
        return 1
    print(f"{args.layer}: no writable global data in {len(paths)} file(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
