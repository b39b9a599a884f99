"""Removing a record from qrk in a real terminal: refused while qrkfind has the data files
open, done once qrkfind has ended; the files are checked with qrkdb afterwards. Then the
removal in a directory where another user planted links at the pack's names (run as root,
the links are made as the user nobody), and under a memory limit set on the running
program: both change nothing, say why on the panel, and leave the program working."""

import os
import resource
import subprocess
import tempfile
import unittest

from test_read_only import as_unprivileged
from tmux_harness import MENU_END, Pane, binary

REFUSED = "Not removed: files open at another station !"
SUCCESS = "Success! Record marked, removed, repacked."
NOT_MARKED = "Record not marked yet for removal !"
NO_MEMORY = "Not enough memory, record not removed !"
AFTER = "stty -a > stty.txt; echo AFTER; sleep 30"  # in the pane once the program ended


def qrkdb(cwd, *args, text=None):
    return subprocess.run([binary("qrkdb"), *args], cwd=cwd, input=text, check=True,
                          stdout=subprocess.PIPE, text=True).stdout


class ThreeRecords(unittest.TestCase):
    """A data set of three records in a directory of its own."""

    def setUp(self):
        self.dir_holder = tempfile.TemporaryDirectory()
        self.dir = self.dir_holder.name
        qrkdb(self.dir, "init")
        for model in ("First model", "Second model", "Third model"):
            qrkdb(self.dir, "add", model, text=f"memo of the {model.lower()}\r\n")

    def tearDown(self):
        self.dir_holder.cleanup()

    def records(self):
        """(flag, model) of each record as `qrkdb dump` lists them."""
        rows = [line.split("\t") for line in qrkdb(self.dir, "dump").splitlines()]
        return [(row[1], row[4]) for row in rows]

    def remove_second(self, pane, expected):
        pane.send_text("4")
        pane.wait_for("Type Record Number to remove:")
        pane.send_text("2")
        pane.send_keys("Enter")
        pane.wait_for("Are you sure you want to remove this record?")
        self.assertIn(" Old: Second model", pane.text())
        pane.send_text("Y")
        screen = pane.wait_for(expected, timeout=10)
        pane.wait_for(MENU_END, timeout=10)
        return "\n".join(screen)

    def untouched(self):
        self.assertEqual(self.records(), [(" ", "First model"), (" ", "Second model"),
                                          (" ", "Third model")])
        for name in ("Temp.DBF", "QRK.BAK"):
            self.assertFalse(os.path.lexists(os.path.join(self.dir, name)), name)


class RemoveWhileAnotherStationIsOpen(ThreeRecords):

    def test_refused_while_qrkfind_runs_then_done(self):
        with Pane([binary("qrkfind")], cwd=self.dir) as find, \
             Pane([binary("qrk")], cwd=self.dir) as qrk:
            find.wait_for(MENU_END)
            qrk.wait_for(MENU_END)
            screen = self.remove_second(qrk, REFUSED)
            self.assertIn(" ERROR WITH FILE QRK.DBF.", screen)
            self.assertIn(" Error # 33.", screen)
            # Nothing was marked or packed.
            self.assertEqual(self.records(), [(" ", "First model"), (" ", "Second model"),
                                              (" ", "Third model")])
            self.assertFalse(os.path.exists(os.path.join(self.dir, "QRK.BAK")))

            find.send_keys("Escape")
            self.assertEqual(find.wait_exit(), 0)

            self.remove_second(qrk, SUCCESS)
            qrk.send_keys("Escape")
            self.assertEqual(qrk.wait_exit(), 0)

        self.assertEqual(self.records(), [(" ", "First model"), (" ", "Third model")])
        memo = subprocess.run([binary("qrkdb"), "memo", "2", "--raw"], cwd=self.dir, check=True,
                              stdout=subprocess.PIPE).stdout
        self.assertEqual(memo, b"memo of the third model\r\n")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "QRK.BAK")))
        check = subprocess.run([binary("qrkdb"), "check"], cwd=self.dir)
        self.assertEqual(check.returncode, 0)


class RemoveBesideLinksOfAnotherUser(ThreeRecords):
    def test_links_planted_after_the_start_change_nothing(self):
        prefix, reason = as_unprivileged()
        if prefix is None or not prefix:
            self.skipTest(reason or "the test must run as root to act as a second user")
        private = os.path.join(self.dir_holder.name, "private")
        os.mkdir(private, 0o700)
        targets = {"Temp.DBT": os.path.join(private, "precious"),
                   "Temp.DBX": os.path.join(private, "other")}
        for target in targets.values():
            with open(target, "w") as f:
                f.write("a file only its owner may write\n")
        os.chmod(self.dir, 0o777)
        with Pane([binary("qrk")], cwd=self.dir) as qrk:
            qrk.wait_for(MENU_END)
            for name, target in targets.items():
                subprocess.run(prefix + ["ln", "-s", target, os.path.join(self.dir, name)],
                               check=True)
            screen = self.remove_second(qrk, NOT_MARKED)
            self.assertIn(" ERROR WITH FILE Temp.DBT.", screen)
            self.assertIn(" Error #102.", screen)
            self.assertNotIn(SUCCESS, screen)
            qrk.send_keys("Escape")
            self.assertEqual(qrk.wait_exit(), 0)
        for name, target in targets.items():
            self.assertTrue(os.path.islink(os.path.join(self.dir, name)), name)
            with open(target) as f:
                self.assertEqual(f.read(), "a file only its owner may write\n")
        self.assertFalse(os.path.islink(os.path.join(self.dir, "QRK.DBT")))
        self.untouched()


class RemoveUnderAMemoryLimit(ThreeRecords):
    def test_not_enough_memory_is_said_and_nothing_changes(self):
        # Under AddressSanitizer a heap that says no must return nothing rather than end
        # the program, as the C library's does.
        env = {"ASAN_OPTIONS": "detect_leaks=0:allocator_may_return_null=1"}
        with Pane([binary("qrk")], cwd=self.dir, env=env, after=AFTER) as qrk:
            qrk.wait_for(MENU_END)
            # The program may keep all it has, and take a little more: not the pack's
            # buffers.
            pid = qrk.pid()
            with open(f"/proc/{pid}/status") as f:
                size = next(int(line.split()[1]) * 1024 for line in f
                            if line.startswith("VmSize:"))
            resource.prlimit(pid, resource.RLIMIT_AS, (size + 256 * 1024, resource.RLIM_INFINITY))
            screen = self.remove_second(qrk, NO_MEMORY)
            self.assertIn(" Error #  8.", screen)
            self.assertNotIn(SUCCESS, screen)
            self.untouched()
            for name in ("Temp.DBT", "Temp.DBX"):
                self.assertFalse(os.path.lexists(os.path.join(self.dir, name)), name)
            qrk.send_keys("Escape")
            self.assertEqual(qrk.wait_exit(), 0)
            qrk.wait_for("AFTER")
            with open(os.path.join(self.dir, "stty.txt")) as f:
                modes = " " + f.read().replace("\n", " ")
            for flag in (" icanon", " echo", " isig"):
                self.assertIn(flag, modes, "stty -a after the program")
            self.assertEqual(qrk.format("#{alternate_on}"), "0", "back on the normal screen")
            self.assertNotIn("terminate called", qrk.text())


if __name__ == "__main__":
    unittest.main()
