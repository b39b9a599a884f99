"""The command lines of qrk and qrkfind: help, version and usage errors without a
terminal or a file, and the data directory (-d DIR, QRK_DATA) with the programs started in
a terminal from another directory."""

import os
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary, first_hit_then_leave

RULE = b"The data directory is DIR, else $QRK_DATA, else the current directory.\n"


def usage(program):
    return (b"usage: %s [-d DIR | --data DIR | --data=DIR]\n"
            b"       %s -h | --help\n"
            b"       %s -V | --version\n" % ((program,) * 3)) + RULE


def run(program, args, cwd, env=None):
    environment = {k: v for k, v in os.environ.items() if k != "QRK_DATA"}
    environment.update(env or {})
    # No terminal at all: standard input is not one, and TERM names nothing usable.
    environment["TERM"] = "dumb"
    return subprocess.run([binary(program), *args], cwd=cwd, env=environment,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)


def qrkdb(directory, *args, stdin=None):
    return subprocess.run([binary("qrkdb"), "-d", directory, *args], input=stdin,
                          capture_output=True, check=True)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.cwd = self.holder.name
        with open(os.path.join(self.cwd, "plain"), "w") as f:
            f.write("x")

    def tearDown(self):
        self.holder.cleanup()

    def test_help_version_and_refusals(self):
        versions = {"qrk": b"qrk 1.32a\n", "qrkfind": b"qrkfind 1.32b\n"}
        for program in ("qrk", "qrkfind"):
            name = program.encode()
            cases = [
                # args, env, exit status, standard output, standard error
                (["-h"], {}, 0, usage(name), b""),
                (["--help"], {}, 0, usage(name), b""),
                (["-d", "missing", "--help"], {}, 0, usage(name), b""),
                (["-V"], {}, 0, versions[program], b""),
                (["--version"], {}, 0, versions[program], b""),
                (["-x"], {}, 2, b"", name + b": unknown option '-x'\n" + usage(name)),
                (["--data"], {}, 2, b"",
                 name + b": option '--data' needs a directory\n" + usage(name)),
                (["stray"], {}, 2, b"", name + b": unexpected argument 'stray'\n" + usage(name)),
                (["-d", "missing"], {}, 2, b"",
                 name + b": data directory 'missing': no such directory\n"),
                (["--data=plain"], {}, 2, b"",
                 name + b": data directory 'plain': not a directory\n"),
                ([], {"QRK_DATA": "gone/away"}, 2, b"",
                 name + b": data directory 'gone/away': no such directory\n"),
            ]
            for args, env, status, out, err in cases:
                with self.subTest(program=program, args=args, env=env):
                    result = run(program, args, self.cwd, env)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertEqual(result.stdout, out)
                    self.assertEqual(result.stderr, err)
                    # None of them made or opened a data file.
                    self.assertEqual(sorted(os.listdir(self.cwd)), ["plain"])


    def test_help_and_version_that_cannot_be_written_fail(self):
        environment = {k: v for k, v in os.environ.items() if k != "QRK_DATA"}
        environment["TERM"] = "dumb"
        for program, args in (("qrk", ["-h"]), ("qrk", ["--version"]), ("qrkfind", ["-V"]),
                              ("qrkfind", ["--help"])):
            with self.subTest(program=program, args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([binary(program), *args], cwd=self.cwd, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=full,
                                        stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, program.encode() +
                                 b": cannot write to standard output: No space left on device\n")


class DataDirectory(unittest.TestCase):
    """The data set in one directory, the programs started from another, which holds the
    file to import."""

    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.holder.name, "data set")
        self.cwd = os.path.join(self.holder.name, "work")
        os.mkdir(self.data)
        os.mkdir(self.cwd)
        qrkdb(self.data, "init")
        with open(os.path.join(self.cwd, "pump.txt"), "w") as f:
            f.write("Centrifugal, 40 l/min.\n")

    def tearDown(self):
        self.holder.cleanup()

    def test_qrk_with_d_enters_into_the_data_directory(self):
        with Pane([binary("qrk"), "-d", "../data set"], cwd=self.cwd,
                  env={"QRK_DATA": "/nowhere"}) as pane:
            pane.wait_for(MENU_END)
            pane.send_text("2")
            pane.wait_for("Model:")
            pane.send_text("Pump P-40")
            pane.send_keys("Enter")
            pane.wait_for("Memo Input Method")
            pane.send_text("I")
            pane.wait_for("NAME OF FILE:")
            # A relative name is taken from the current directory.
            pane.send_text("pump.txt")
            pane.send_keys("Enter")
            pane.wait_for("Do you want to accept this entry? (Y/N)")
            pane.send_text("Y")
            pane.wait_for("Y. Success! Record Count is now 1.")
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
        dump = qrkdb(self.data, "dump").stdout.decode()
        self.assertIn("Pump P-40", dump)
        self.assertEqual(qrkdb(self.data, "memo", "1").stdout, b"Centrifugal, 40 l/min.\n")
        self.assertEqual(sorted(os.listdir(self.cwd)), ["pump.txt"])

    def test_qrkfind_with_qrk_data_and_with_d(self):
        qrkdb(self.data, "add", "Valve V-7", stdin=b"Brass.\n")
        for argv, env in (([binary("qrkfind")], {"QRK_DATA": self.data}),
                          ([binary("qrkfind"), "--data=" + self.data], {})):
            with self.subTest(argv=argv[1:], env=env):
                with Pane(argv, cwd=self.cwd, env=env) as pane:
                    pane.wait_for(MENU_END)
                    screen = first_hit_then_leave(pane, "M", "Valve")
                    self.assertIn("Valve V-7", screen)
                    self.assertIn("Brass.", screen)
                    self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(sorted(os.listdir(self.cwd)), ["pump.txt"])


if __name__ == "__main__":
    unittest.main()
