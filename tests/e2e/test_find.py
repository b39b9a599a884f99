"""The find in a real terminal: qrk and qrkfind started at the same time on one data set
find the same hit and draw it line for line alike, the record line in the highlight
colours; a long walk counts its record number up on the screen."""

import re
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary, search

# Curses colour numbers: 4 blue, 7 white (the PC's light grey).
NORMAL = (7, 4)     # 0x17
HIGHLIGHT = (4, 7)  # 0x71

EDITIONS = {
    "qrk": (16, " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ",
            " To exit press the <ESC> key..."),
    "qrkfind": (12, " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ",
                " To exit at any time, press the <ESC> key..."),
}

HIT_MODEL = "ZETA-77 pressure gauge"
HIT_MEMO = ["Gauge for the pump line, 0 to 16 bar.", "Fits both housings.", "Order as ZG-77."]


def qrkdb(directory, *args, stdin=None):
    subprocess.run([binary("qrkdb"), *args], cwd=directory, check=True, input=stdin,
                   stdout=subprocess.DEVNULL)


def start(program, directory):
    pane = Pane([binary(program)], cwd=directory)
    pane.wait_for(MENU_END)
    return pane


def record_number(pane):
    """The number at columns 76 to 80 of row 1, or None while there is none."""
    field = pane.row(1)[75:80].strip()
    return int(field) if field.isdigit() else None


class FindTest(unittest.TestCase):
    def setUp(self):
        self.dir_holder = tempfile.TemporaryDirectory()
        self.dir = self.dir_holder.name
        qrkdb(self.dir, "init")

    def tearDown(self):
        self.dir_holder.cleanup()


class TwoPrograms(FindTest):
    def setUp(self):
        super().setUp()
        qrkdb(self.dir, "fill", "40")
        qrkdb(self.dir, "add", HIT_MODEL, stdin="".join(l + "\r\n" for l in HIT_MEMO).encode())
        qrkdb(self.dir, "fill", "40")

    def test_qrk_and_qrkfind_find_the_same_hit(self):
        panes = {name: start(name, self.dir) for name in EDITIONS}
        try:
            for pane in panes.values():
                search(pane, "M", "ZETA")
            screens = {}
            for name, pane in panes.items():
                lines = pane.wait_for("press a key to look for more...")
                column, title, footer = EDITIONS[name]
                self.assertEqual(lines[0], " " * (column - 1) + title + " " * (76 - column - len(title)) + " 41")
                self.assertEqual(lines[24], footer)
                screens[name] = lines[1:24]
                cells = pane.cells()
                self.assertEqual({(c.fg, c.bg) for c in cells[7][:10]}, {HIGHLIGHT}, name)
                self.assertEqual({(c.fg, c.bg) for c in cells[7][10:]}, {NORMAL}, name)
                self.assertEqual({(c.fg, c.bg) for c in cells[8]}, {NORMAL}, name)

            expected = [""] * 23
            expected[1] = "FIND FUNCTION"
            expected[3] = "Which one? <M> Model or <D> Description search.M"
            expected[5] = "Please enter the model. ZETA"
            expected[6] = " Rec # 41"
            expected[7] = HIT_MODEL
            expected[8:11] = HIT_MEMO
            expected[11] = "press a key to look for more..."
            for name in EDITIONS:
                self.assertEqual(screens[name], expected, name)

            for name, pane in panes.items():
                pane.send_text(" ")
                lines = pane.wait_for("finished, press a key to continue...")
                self.assertEqual(lines[13], "finished, press a key to continue...")
                self.assertEqual(record_number(pane), 81)
                pane.send_keys("Down")  # an extended key, taken whole
                pane.wait_for(MENU_END)
                self.assertEqual(pane.cursor()[:2], (43, 5))
                pane.send_keys("Escape")
                self.assertEqual(pane.wait_exit(), 0, name)
        finally:
            for pane in panes.values():
                pane.close()
        subprocess.run([binary("qrkdb"), "check"], cwd=self.dir, check=True,
                       stdout=subprocess.DEVNULL)


class TypedAhead(FindTest):
    HITS = 40

    def setUp(self):
        super().setUp()
        for n in range(self.HITS):
            qrkdb(self.dir, "fill", "2")
            qrkdb(self.dir, "add", "ZETA-%d gauge" % n, stdin=b"One line.\r\n")

    def test_escape_typed_ahead_with_a_key_behind_it_ends_the_walk(self):
        # Keys typed while the walk shows its hits queue up and arrive together: the Esc
        # among them, followed at once by another key, must still end the walk.
        with start("qrkfind", self.dir) as pane:
            search(pane, "M", "ZETA")
            pane.wait_for("press a key to look for more...")
            pane.send_keys(*([" "] * 20), "Escape", " ")
            pane.wait_for(MENU_END)
            self.assertNotIn("press a key to look for more...", pane.text())
            # The key behind the Esc reached the menu, which refuses it with the bell.
            pane.wait_until(lambda _: pane.bell_rang(), what="the bell")
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)

    def test_a_paste_into_a_full_field_is_answered_at_once(self):
        # 600 characters refused by a full search field ring the bell without a pause for
        # each (33 ms each would hold the program up for 20 s).
        with start("qrkfind", self.dir) as pane:
            pane.send_text("1")
            pane.wait_for("Which one? <M> Model or <D> Description search.")
            pane.send_text("M")
            pane.wait_for("Please enter")
            pane.send_text("ZETA-1" + "9" * 47)  # the field's 53 characters
            pane.wait_for("ZETA-1" + "9" * 47)
            pane.bell_rang()
            pane.send_text("x" * 600)
            pane.send_keys("Enter")
            pane.wait_for("finished, press a key to continue...", timeout=10)
            self.assertTrue(pane.bell_rang())
            self.assertNotIn("x", pane.row(7))
            pane.send_text(" ")
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)


class LongWalk(FindTest):
    RECORDS = 99000  # five digits: the number stays on row 1
    HIT = 1001       # the one record the search finds
    SEARCH = "WAYPOINT-MARK"

    def setUp(self):
        super().setUp()
        qrkdb(self.dir, "fill", str(self.HIT - 1))
        qrkdb(self.dir, "add", "WAYPOINT gauge", stdin=(self.SEARCH + " here.\r\n").encode())
        qrkdb(self.dir, "fill", str(self.RECORDS - self.HIT))

    def walk_to_the_hit(self, pane):
        # A description search reads every memo's first line; one of them matches.
        search(pane, "D", self.SEARCH)
        lines = pane.wait_for("press a key to look for more...", timeout=60)
        self.assertEqual(record_number(pane), self.HIT, "\n".join(lines))

    def test_record_number_counts_up(self):
        with start("qrkfind", self.dir) as pane:
            self.walk_to_the_hit(pane)
            pane.stop()
            pane.send_text(" ")
            # Run in steps, the number is seen on its way from the hit to the last record.
            seen = [self.HIT]

            def finished(lines):
                field = lines[0][75:80].strip()
                if field.isdigit() and int(field) != seen[-1]:
                    seen.append(int(field))
                return "finished, press a key to continue..." in "\n".join(lines)

            pane.step_until(finished, what="the end of the walk")
            pane.resume()
            self.assertEqual(seen[-1], self.RECORDS)
            self.assertEqual(seen, sorted(seen))
            self.assertTrue(any(self.HIT < n < self.RECORDS for n in seen), seen)
            pane.send_text(" ")
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)

    def test_escape_during_the_walk_ends_it_where_it_is(self):
        with start("qrkfind", self.dir) as pane:
            self.walk_to_the_hit(pane)
            pane.stop()
            pane.send_text(" ")

            def under_way(lines):
                if "finished" in "\n".join(lines):
                    raise AssertionError("the walk ran to its end within one step")
                field = lines[0][75:80].strip()
                return field.isdigit() and int(field) > self.HIT

            pane.step_until(under_way, what="the walk counting past the hit")
            # Typed while the walk is under way; it is the first thing the walk sees.
            pane.send_keys("Escape")
            pane.resume()
            # Stopped on the way, without the closing line: the last number shown before
            # the menu came back is short of the last record.
            seen = [record_number(pane)]

            def menu_back(lines):
                if "finished" in "\n".join(lines):
                    raise AssertionError("the walk ran to its end")
                field = lines[0][75:80].strip()
                if field.isdigit():
                    seen.append(int(field))
                return MENU_END in "\n".join(lines)

            pane.wait_until(menu_back, what="the menu")
            self.assertLess(max(n for n in seen if n is not None), self.RECORDS)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
