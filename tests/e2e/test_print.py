"""Printing from qrk in a real terminal: all records to the spooler (a stand-in `lp` on
PATH that talks on its standard output, which must not reach the screen), and the
console listing left with ESC at its first key wait."""

import os
import stat
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary



def qrkdb(cwd, *args, text=None):
    subprocess.run([binary("qrkdb"), *args], cwd=cwd, input=text, check=True,
                   stdout=subprocess.DEVNULL, text=True)


class Print(unittest.TestCase):
    def setUp(self):
        self.dir_holder = tempfile.TemporaryDirectory()
        self.dir = self.dir_holder.name
        qrkdb(self.dir, "init")
        qrkdb(self.dir, "add", "First model", text="first memo line\r\n")
        qrkdb(self.dir, "add", "Second model", text="second memo line\r\n")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        self.printed = os.path.join(self.dir, "printed")
        lp = os.path.join(self.bin, "lp")
        with open(lp, "w") as f:
            f.write("#!/bin/sh\ncat > '%s'\necho 'request id is stand-in-1 (1 file(s))'\n"
                    "echo 'lp: a complaint' >&2\n" % self.printed)
        os.chmod(lp, stat.S_IRWXU)

    def tearDown(self):
        self.dir_holder.cleanup()

    def test_all_records_to_the_spooler(self):
        # The pane's locale is UTF-8: the listing comes in UTF-8 with LF line ends, or as
        # the files hold it (code page 437, CR LF) when QRK_LISTING=cp437 asks for that.
        for stored in (False, True):
            with self.subTest(stored=stored):
                self.print_all_to_the_spooler(stored)

    def print_all_to_the_spooler(self, stored):
        env = {"PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")}
        if stored:
            env["QRK_LISTING"] = "cp437"
        if os.path.exists(self.printed):
            os.remove(self.printed)
        with Pane([binary("qrk")], cwd=self.dir, env=env) as pane:
            pane.wait_for(MENU_END)
            pane.send_text("5")
            pane.wait_for("Select the Output Device")
            pane.send_text("P")
            pane.wait_for("Press 'N' for picking a specific record number")
            pane.send_text("A")
            # No key wait on the printer: the listing runs to its end and the menu returns
            # once the spooler has ended.
            pane.wait_until(lambda lines: os.path.exists(self.printed), timeout=10)
            pane.wait_for(MENU_END, timeout=10)
            text = "\n".join(pane.wait_stable())
            self.assertNotIn("request id", text)
            self.assertNotIn("complaint", text)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
        with open(self.printed, "rb") as f:
            listing = f.read()
        end = b"\r\n" if stored else b"\n"
        line = b"\xcd" * 80 if stored else "═".encode() * 80
        expected = (b"Total Available Records are 2." + end + line + end +
                    b"First model".ljust(72) + end + b"Second model".ljust(72) + end)
        self.assertEqual(listing, expected)

    def test_console_listing_left_at_its_first_wait(self):
        with Pane([binary("qrk")], cwd=self.dir) as pane:
            pane.wait_for(MENU_END)
            pane.send_text("5")
            pane.wait_for("Select the Output Device")
            pane.send_text("S")
            pane.wait_for("Press 'N' for picking a specific record number")
            pane.send_text("A")
            lines = pane.wait_for("End of record  1, press any key to continue...")
            self.assertIn("Total Available Records are 2.", lines[12])
            self.assertEqual(lines[13], "\u2550" * 80)
            self.assertIn("first memo line", "\n".join(lines))
            pane.send_keys("Escape")
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
