"""The two checkers on small made-up trees and objects: each kind of crossing and of
writable data is reported, and what keeps the rules is not."""

import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

TABLE = """\
# test table
low:
mid:  low
top:  mid low/open.h
"""


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))


def run(script, *args):
    result = subprocess.run([sys.executable, os.path.join(HERE, script), *args],
                            capture_output=True, text=True)
    return result.returncode, result.stdout


class Layers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "table.txt", TABLE)
        for folder in ("low", "mid", "top"):
            write(self.root, f"{folder}/CMakeLists.txt")
        write(self.root, "low/open.h")
        write(self.root, "low/closed.h")
        write(self.root, "low/engine_internal.h")
        write(self.root, "mid/mid.h", '#include "low/closed.h"\n')

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, layer, *links):
        args = ["--root", self.root, "--table", os.path.join(self.root, "table.txt")]
        return run("check_layers.py", *args, "--layer", layer,
                   *[a for link in links for a in ("--link", link)])

    def test_allowed_uses_pass(self):
        write(self.root, "top/a.cpp", """\
            #include "top/a.h"
            #include "mid/mid.h"
            #include "low/open.h"
            #include <vector>
            """)
        write(self.root, "top/a.h")
        status, out = self.check("top", "t_top:t_mid/mid,t_self/top")
        self.assertEqual(status, 0, out)

    def test_each_crossing_is_reported_with_its_line(self):
        write(self.root, "low/up.cpp", '#include "low/open.h"\n  #  include "mid/mid.h"\n')
        write(self.root, "top/b.cpp", """\
            #include "low/closed.h"
            #include <low/closed.h>
            #include "low/engine_internal.h"
            #include "gone.h"
            """)
        status, out = self.check("low")
        self.assertEqual(status, 1)
        self.assertIn("low/up.cpp:2: includes mid/mid.h", out)
        self.assertIn("low: 1 include(s) and 0 link(s) cross", out)
        status, out = self.check("top", "t_top:t_low/low,t_mid/mid")
        self.assertEqual(status, 1)
        for expected in ["top/b.cpp:1: includes low/closed.h", "top/b.cpp:2: includes low/closed.h",
                         "top/b.cpp:3: includes low/engine_internal.h, internal to low/",
                         'top/b.cpp:4: includes "gone.h"', "t_top links t_low (low/)",
                         "top: 4 include(s) and 1 link(s) cross"]:
            self.assertIn(expected, out)
        self.assertNotIn("t_mid", out)

    def test_table_needs_a_row_per_built_folder_and_order(self):
        args = ["--root", self.root, "--table", os.path.join(self.root, "table.txt"),
                "--table-only"]
        self.assertEqual(run("check_layers.py", *args)[0], 0)
        write(self.root, "extra/CMakeLists.txt")
        write(self.root, "table.txt", "low: mid\nmid:\ntop: mid\n")
        status, out = run("check_layers.py", *args)
        self.assertEqual(status, 1)
        self.assertIn("low uses mid, which is not a layer below it", out)
        self.assertIn("folder extra/ is built but has no row", out)


class Compiled(unittest.TestCase):
    """An object file made from a few lines of source, for the checkers that read nm."""
    CXX = os.environ.get("CXX", "c++")

    def compile(self, tmp, name, text, flags):
        write(tmp, name + ".cpp", text)
        obj = os.path.join(tmp, name + ".o")
        subprocess.run([self.CXX, "-std=c++20", "-O1", "-fdata-sections", *flags, "-c",
                        os.path.join(tmp, name + ".cpp"), "-o", obj], check=True)
        return obj


class Globals(Compiled):

    def test_writable_data_is_listed_and_constants_are_not(self):
        source = """\
            #include <iostream>
            #include <string>
            int Counter;
            int Start = 3;
            namespace { char Buffer[64]; }
            thread_local int PerThread;
            inline int Shared = 4;
            const char* const Names[] = {"a", "b"};
            constexpr int Table[] = {1, 2, 3};
            int Next() {
              static std::string cache(Names[0]);
              ++Buffer[0];
              return Table[Counter] + PerThread + Shared + int(cache.size());
            }
            """
        clean = "constexpr int T[] = {1, 2};\nint F(int i) { return T[i]; }\n"
        # The sanitizers' own data must not show up: the test build has them on.
        for flags in ([], ["-fsanitize=address,undefined"]):
            with self.subTest(flags=flags), tempfile.TemporaryDirectory() as tmp:
                status, out = run("check_globals.py", "--layer", "made",
                                  self.compile(tmp, "g", source, flags))
                self.assertEqual(status, 1, out)
                for name in ["Counter", "Start", "(anonymous namespace)::Buffer", "PerThread",
                             "Shared", "Next()::cache", "guard variable for Next()::cache"]:
                    self.assertRegex(
                        out, rf"\): [A-Za-z] {re.escape(name)}(\[abi:cxx11\])?(\.[0-9]+)?  \[")
                self.assertNotIn("Names", out)
                self.assertNotIn("Table", out)
                self.assertIn("made: 7 writable global(s) in 1 object file(s)", out)

                status, out = run("check_globals.py", "--layer", "made",
                                  self.compile(tmp, "c", clean, flags))
                self.assertEqual(status, 0, out)

                # The one allowed source is listed and passes; any other still fails.
                handlers = self.compile(tmp, "handlers", source, flags)
                status, out = run("check_globals.py", "--layer", "made", "--allow",
                                  "handlers.cpp", handlers)
                self.assertEqual(status, 0, out)
                self.assertIn("(handlers.o): B Counter", out)
                self.assertTrue(out.startswith("allowed: "), out)
                status, out = run("check_globals.py", "--layer", "made", "--allow",
                                  "handlers.cpp", handlers, self.compile(tmp, "g", source, flags))
                self.assertEqual(status, 1, out)
                self.assertIn("made: 7 writable global(s) in 1 object file(s)", out)


class Namespaces(Compiled):
    def test_symbols_outside_the_layers_namespace_are_listed(self):
        source = """\
            namespace made { int Inside(int i) { return i; } struct Kind { virtual ~Kind(); };
                             Kind::~Kind() = default; int Counter; }
            namespace { int Hidden(int i) { return i + 1; } }
            int Outside(int i) { return made::Inside(i) + Hidden(i); }
            int Loose;
            inline int Weak(int i) { return i * 2; }
            int main() { return Weak(Outside(1)); }
            """
        with tempfile.TemporaryDirectory() as tmp:
            status, out = run("check_namespaces.py", "--layer", "made",
                              self.compile(tmp, "n", source, []))
            self.assertEqual(status, 1, out)
            self.assertIn("Outside(int)", out)
            self.assertIn("Loose", out)
            for allowed in ["Inside", "Hidden", "Kind", "Counter", "Weak", "main"]:
                self.assertNotRegex(out, rf": (made::)?{allowed}\b")
            self.assertIn("made: 2 symbol(s) outside namespace made", out)
            clean = "namespace made { int F(int i) { return i; } }\n"
            status, out = run("check_namespaces.py", "--layer", "made",
                              self.compile(tmp, "c", clean, []))
            self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
