"""Removing a record from qrk in a real terminal: refused while qrkfind has the data files
open, done once qrkfind has ended; the files are checked with qrkdb afterwards."""

import os
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary

REFUSED = "Not removed: files open at another station !"
SUCCESS = "Success! Record marked, removed, repacked."


def qrkdb(cwd, *args, text=None):
    return subprocess.run([binary("qrkdb"), *args], cwd=cwd, input=text, check=True,
                          stdout=subprocess.PIPE, text=True).stdout


class RemoveWhileAnotherStationIsOpen(unittest.TestCase):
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


if __name__ == "__main__":
    unittest.main()
