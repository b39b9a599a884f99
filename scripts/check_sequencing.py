#!/usr/bin/env python3
"""Two side effects in one argument list: C++ leaves the order in which a call's
arguments are evaluated to the compiler, so in f(table.WriteRecord(n, r), lock.Unlock())
the unlock may come first (GCC makes it first). Every call with two or more arguments that
each make a write, sync, close, lock, unlock, append, rewrite, cut, rename, unlink or the
end of a locked step is reported. A call nested inside one argument is sequenced before
the call around it and counts once; a lambda's body and a braced list (evaluated in
order) do not count.

  scripts/check_sequencing.py [--root DIR] [FILE...]   (default: every source of the tree)

Prints each finding as FILE:LINE: ... [sequencing] and exits 1 when there is any.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
SKIPPED_FOLDERS = {"build", ".git"}
# Calls that change a file, a lock or what a step has done.
EFFECT = re.compile(
    r"\b(?:Write\w*|Sync\w*|Close|Unlock|Lock\w*|Release\w*|Finish|Append\w*|Rewrite\w*|"
    r"Truncate|Cut\w*|Rename|Unlink|Create\w*|Mark\w*|Remove\w*|Copy\w*|Put\w*|"
    r"Refresh\w*|Begin\w*|End\w*|Join|Leave|Enter|fsync|close|pwrite|write|unlink|rename|"
    r"ftruncate)\s*\(")
NOT_CALLS = {"if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype",
             "catch", "static_assert", "noexcept", "assert"}


def blank_out(text):
    """The text with comments, string and character literals replaced by blanks (line
    breaks kept, so that positions stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            close = text.find("(", i)
            delim = ")" + text[i + 2:close] + '"'
            j = text.find(delim, close)
            j = n if j < 0 else j + len(delim)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start):
    """The index of the bracket closing the one at start (the text's end if none)."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[text[start]]]
    i = start + 1
    while i < len(text) and stack:
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif c == stack[-1]:
            stack.pop()
        i += 1
    return i - 1


def arguments(text, open_at, close_at):
    """The top-level arguments between the brackets, braces and what they hold left out."""
    args, current, i = [], [], open_at + 1
    while i < close_at:
        c = text[i]
        if c in "([":
            j = matching(text, i)
            current.append(text[i:j + 1])
            i = j + 1
        elif c == "{":
            i = matching(text, i) + 1
        elif c == ",":
            args.append("".join(current))
            current = []
            i += 1
        else:
            current.append(c)
            i += 1
    args.append("".join(current))
    return args


CALL = re.compile(r"([A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>)?\s*\(")


def findings(text):
    """(line, callee, the effects) of each call whose arguments hold two side effects."""
    clean = blank_out(text)
    found = []
    for match in CALL.finditer(clean):
        name = match.group(1)
        if name in NOT_CALLS:
            continue
        open_at = match.end() - 1
        close_at = matching(clean, open_at)
        args = arguments(clean, open_at, close_at)
        if len(args) < 2:
            continue
        effects = [m.group(0).rstrip("( ") for a in args for m in [EFFECT.search(a)] if m]
        if len(effects) >= 2:
            found.append((clean.count("\n", 0, match.start()) + 1, name, effects))
    return found


def sources(root):
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs
                            if d not in SKIPPED_FOLDERS and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    count = 0
    for path in args.files or list(sources(args.root)):
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        for line, name, effects in findings(text):
            count += 1
            print(f"{os.path.relpath(path, args.root)}:{line}: {name}() takes "
                  f"{' and '.join(effects)} as arguments, in an order the compiler chooses; "
                  "give each its own statement [sequencing]")
    print(f"sequencing: {count} call(s) with two side effects in one argument list")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
