"""qrk and qrkfind in a real terminal: the menu as drawn, refused keys, the way out, and
the fatal panel that must stay readable after the program ended."""

import os
import signal
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary

AFTER = "stty -a > stty.txt; echo AFTER; sleep 30"
TITLE = " Q.R.K. ( Quick Reference Keeper ) ver 1.32a "
MENU = {
    5: "Select Function :",
    7: "( 1 ) to FIND it",
    9: "( 2 ) to ENTER it",
    11: "( 3 ) to EDIT it",
    13: "( 4 ) to REMOVE it",
    15: "( 5 ) to PRINT it",
    17: "(ESC) to EXIT the program",
}
# Curses colour numbers: 4 blue, 7 white (the PC's light grey).
NORMAL = (7, 4)     # 0x17
HIGHLIGHT = (4, 7)  # 0x71


class DataSetTest(unittest.TestCase):
    """Each test runs its program in a directory of its own, with a data set made by
    `qrkdb init` before the program starts."""

    def setUp(self):
        self.dir_holder = tempfile.TemporaryDirectory()
        self.dir = self.dir_holder.name
        subprocess.run([binary("qrkdb"), "init"], cwd=self.dir, check=True,
                       stdout=subprocess.DEVNULL)

    def tearDown(self):
        self.dir_holder.cleanup()

    def modes_after(self):
        with open(os.path.join(self.dir, "stty.txt")) as f:
            return " " + f.read().replace("\n", " ")


class Menu(DataSetTest):
    def test_menu_drawn_in_colour(self):
        with Pane([binary("qrk")], cwd=self.dir, after=AFTER) as pane:
            pane.wait_for(MENU_END)
            self.assertEqual(pane.row(1), " " * 15 + TITLE.rstrip())
            for row, text in MENU.items():
                self.assertEqual(pane.row(row), " " * 24 + text)
            cells = pane.cells()
            title = {(c.fg, c.bg) for c in cells[0][15:15 + len(TITLE)]}
            self.assertEqual(title, {HIGHLIGHT})
            self.assertEqual({(c.fg, c.bg) for c in cells[0][:15]}, {NORMAL})
            for row in (7, 9, 11, 13, 15, 17):
                line = cells[row - 1]
                self.assertEqual({(c.fg, c.bg) for c in line[25:28]}, {HIGHLIGHT}, row)
                self.assertEqual((line[24].fg, line[24].bg), NORMAL, row)
                self.assertEqual((line[28].fg, line[28].bg), NORMAL, row)
            self.assertEqual({(c.fg, c.bg) for c in cells[24]}, {NORMAL})
            self.assertEqual(pane.cursor()[:2], (43, 5))

            # Refused keys ring the bell and show nothing.
            pane.bell_rang()
            for key in ("q", "Left", "Enter"):
                if key == "q":
                    pane.send_text(key)
                else:
                    pane.send_keys(key)
                pane.wait_until(lambda lines: pane.bell_rang(), timeout=5)
            self.assertEqual(pane.row(5), " " * 24 + MENU[5])
            self.assertEqual(pane.cursor()[:2], (43, 5))

            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
            pane.wait_for("AFTER")
            modes = self.modes_after()
            for flag in (" icanon", " echo", " isig", " ixon", " icrnl"):
                self.assertIn(flag, modes)
            # A normal exit clears the screen: nothing of the menu is left behind.
            self.assertEqual(pane.history(), ["AFTER"])

    def test_find_only_menu_and_exit(self):
        with Pane([binary("qrkfind")], cwd=self.dir) as pane:
            pane.wait_for(MENU_END)
            self.assertEqual(pane.row(1), " " * 11 + " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b")
            self.assertEqual(pane.row(7), " " * 24 + "( 1 ) to FIND it")
            self.assertEqual(pane.row(9), " " * 24 + "(ESC) to EXIT the program")
            self.assertEqual(pane.row(11), "")
            pane.send_text("x")
            self.assertEqual(pane.wait_exit(), 0)


class FatalPanel(DataSetTest):
    def test_missing_memo_file_panel_stays_after_exit(self):
        os.remove(os.path.join(self.dir, "QRK.DBT"))
        with Pane([binary("qrk")], cwd=self.dir, after=AFTER) as pane:
            self.assertEqual(pane.wait_exit(), 1)
            pane.wait_for("AFTER")
            lines = pane.history()
            self.assertIn(" " * 24 + " ERROR WITH FILE QRK.DBT.", lines)
            self.assertIn(" " * 33 + " Error #  2.", lines)
            self.assertIn(" " * 29 + " Program terminating.", lines)
            self.assertIn(" " * 29 + "file not found - qrkdb init makes an empty data set", lines)
            self.assertIn(" icanon", self.modes_after())

    def test_no_data_files(self):
        # A caller must be able to tell that the program did not run.
        os.remove(os.path.join(self.dir, "QRK.DBF"))
        os.remove(os.path.join(self.dir, "QRK.DBT"))
        for program in ("qrk", "qrkfind"):
            with self.subTest(program=program):
                with Pane([binary(program)], cwd=self.dir) as pane:
                    self.assertEqual(pane.wait_exit(), 1)
                    self.assertIn(" Program terminating.", pane.text())


class Leaving(DataSetTest):
    def contents(self):
        files = {}
        for name in ("QRK.DBF", "QRK.DBT"):
            with open(os.path.join(self.dir, name), "rb") as f:
                files[name] = f.read()
        return files

    def test_signals_end_qrk_with_their_number(self):
        # The terminal given back first, then the end by the signal: the shell reports
        # 128 + its number. At the menu nothing is being saved: nothing is written.
        before = self.contents()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig=sig.name):
                with Pane([binary("qrk")], cwd=self.dir, after=AFTER) as pane:
                    pane.wait_for(MENU_END)
                    pane.signal(sig)
                    self.assertEqual(pane.wait_exit(), 128 + sig)
                    pane.wait_for("AFTER")
                    for flag in (" icanon", " echo", " isig", " ixon"):
                        self.assertIn(flag, self.modes_after())
                    self.assertEqual(pane.format("#{alternate_on}"), "0")
                    self.assertFalse(any("EXIT the program" in line for line in pane.history()))
                self.assertEqual(self.contents(), before)

    def test_esc_leaves_a_terminal_too_small_from_the_start(self):
        before = self.contents()
        with Pane([binary("qrk")], cwd=self.dir, width=60, height=20, after=AFTER) as pane:
            pane.wait_for("Please enlarge the terminal to 80 x 25.")
            pane.bell_rang()
            pane.send_text("x")  # no screen seen yet: refused with the bell
            pane.wait_until(lambda _: pane.bell_rang(), what="the bell")
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
            pane.wait_for("AFTER")
            self.assertEqual(pane.history(), ["AFTER"], "nothing printed on leaving")
        self.assertEqual(self.contents(), before)

    def test_keys_typed_while_too_small_wait_for_the_screen(self):
        with Pane([binary("qrk")], cwd=self.dir) as pane:
            def while_too_small(type_keys):
                pane.resize(60, 20)
                pane.wait_for("Please enlarge the terminal to 80 x 25.")
                type_keys()
                self.assertIn("Please enlarge", "\n".join(pane.wait_stable()))
                pane.resize(80, 25)

            pane.wait_for(MENU_END)
            pane.send_text("2")
            pane.wait_for("Model:")
            # Typed while the screen cannot be seen: kept, in order, for when it can.
            while_too_small(lambda: pane.send_text("abc"))
            pane.wait_for("Model: abc")
            # ESC there does what it does on that screen: it leaves the model field.
            while_too_small(lambda: pane.send_keys("Escape"))
            pane.wait_for(MENU_END)
            self.assertNotIn("Model:", pane.text())
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)

    def test_leaving_a_terminal_without_an_alternate_screen_clears_it(self):
        # vt100: the menu does not stay behind; the shell goes on at the top.
        with Pane([binary("qrk")], cwd=self.dir, env={"TERM": "vt100"}, after=AFTER) as pane:
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
            self.assertEqual(pane.wait_for("AFTER"), ["AFTER"] + [""] * 24)

    def test_fatal_panel_stays_on_a_terminal_without_an_alternate_screen(self):
        os.remove(os.path.join(self.dir, "QRK.DBT"))
        with Pane([binary("qrk")], cwd=self.dir, env={"TERM": "vt100"}, after=AFTER) as pane:
            self.assertEqual(pane.wait_exit(), 1)
            lines = pane.wait_for("AFTER")
            self.assertEqual(lines[11], " " * 24 + " ERROR WITH FILE QRK.DBT.")
            self.assertEqual(lines[17], " " * 29 +
                             "file not found - qrkdb init makes an empty data set")
            self.assertEqual(lines[19], " " * 29 + "Data directory: " + os.path.realpath(self.dir))
            self.assertEqual(lines[20], "AFTER")


if __name__ == "__main__":
    unittest.main()
