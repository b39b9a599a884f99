"""The memo editor in a real terminal: memo_demo (the editor set up as the enter function
sets it up) typed at with the real keys of the key table; the result read from the
screen and from the file the demo writes when it ends."""

import os
import tempfile
import unittest

from tmux_harness import Pane, binary

NORMAL = (7, 4)     # 0x17: light grey on blue
HIGHLIGHT = (4, 7)  # 0x71: blue on light grey
WINDOW_TOP = 9


class MemoEditorTest(unittest.TestCase):
    def run_demo(self, text=None):
        """Starts memo_demo on text (bytes) or an empty memo; returns the pane."""
        args = [binary("memo_demo"), "out.txt"]
        if text is not None:
            # Written before the demo starts: it reads the file as soon as it runs.
            with tempfile.NamedTemporaryFile(prefix="qrk-memo-", suffix=".txt",
                                             delete=False) as source:
                source.write(text)
            self.addCleanup(os.unlink, source.name)
            args.append(source.name)
        pane = Pane(args, after="sleep 30")
        self.addCleanup(pane.close)
        pane.wait_for("MEMO DEMO")
        return pane

    def finish(self, pane):
        """Esc, which must end the editor at once; returns the text written (with its
        end mark)."""
        pane.send_keys("Escape")
        self.assertEqual(pane.wait_exit(timeout=3), 0)
        with open(os.path.join(pane.tmpdir, "out.txt"), "rb") as f:
            return f.read()

    def window_rows(self, pane, count):
        return pane.lines()[WINDOW_TOP - 1:WINDOW_TOP - 1 + count]

    def wait_row(self, pane, row, text):
        return pane.wait_until(lambda lines: lines[row - 1] == text, what=f"{text!r} on row {row}")

    def wait_cursor(self, pane, col, row):
        pane.wait_until(lambda _: pane.cursor()[:2] == (col, row), what=f"cursor at {col},{row}")


class Typing(MemoEditorTest):
    def test_control_keys_word_left_and_literal(self):
        pane = self.run_demo()
        pane.send_text("hello world")
        pane.send_keys("Enter")
        pane.send_text("second line")
        pane.send_keys("C-Left", "C-q", "C-y")   # to "line", cut the rest of the line
        pane.send_text("row")
        pane.send_keys("C-p", "C-a")             # byte 1 into the line
        pane.wait_for("second rowA")
        self.assertEqual(self.window_rows(pane, 2), ["hello world", "second rowA"])
        cells = pane.cells()[WINDOW_TOP]
        self.assertEqual((cells[10].fg, cells[10].bg), HIGHLIGHT)
        self.assertEqual({(c.fg, c.bg) for c in cells[:10]}, {NORMAL})
        self.assertEqual(pane.cursor()[:2], (12, WINDOW_TOP + 1))
        self.assertEqual(self.finish(pane), b"hello world\r\nsecond row\x01\x1a")
        pane.wait_for("LINES 2 CHANGED")

    def test_insert_key_switches_to_overwrite(self):
        pane = self.run_demo(b"abcdef")
        pane.send_keys("IC")
        pane.send_text("XY")
        pane.send_keys("IC")
        pane.send_text("Z")
        pane.wait_for("XYZcdef")
        self.assertEqual(pane.cursor()[:2], (4, WINDOW_TOP))
        pane.send_keys("End", "BSpace", "Home", "DC")
        pane.wait_for("YZcde")
        self.assertEqual(self.finish(pane), b"YZcde\x1a")

    def test_word_wrap_at_the_margin(self):
        pane = self.run_demo()
        words = ("lorem ipsum dolor sit amet " * 4).split()
        pane.send_text(" ".join(words))
        pane.wait_until(lambda lines: lines[WINDOW_TOP].endswith("amet"), what="the second row")
        rows = self.window_rows(pane, 2)
        self.assertLessEqual(len(rows[0]), 76)
        self.assertEqual((rows[0] + " " + rows[1]).split(), words)
        self.assertEqual(pane.cursor()[:2], (len(rows[1]) + 1, WINDOW_TOP + 1))
        text = self.finish(pane)
        self.assertEqual(text, (rows[0] + "\r\n" + rows[1]).encode() + b"\x1a")


class InsertAndDelete(MemoEditorTest):
    def test_characters_typed_and_deleted_mid_line_keep_every_cell(self):
        # The terminal moves the rest of the line by inserting or deleting a cell, which also
        # moves the cells right of the window; each must end up as before, colours included.
        pane = self.run_demo(b"abcdefghij" * 4 + b"\r\nsecond line")
        self.wait_row(pane, WINDOW_TOP + 1, "second line")
        before = pane.cells()[WINDOW_TOP - 1]
        pane.send_keys("Home", *(["Right"] * 10))
        pane.send_text("XYZ")
        pane.wait_for("abcdefghijXYZabc")
        pane.send_keys("BSpace", "BSpace", "DC", "DC")
        want = "abcdefghijXcdefghij" + "abcdefghij" * 2
        self.wait_row(pane, WINDOW_TOP, want)
        self.wait_cursor(pane, 12, WINDOW_TOP)
        after = pane.cells()[WINDOW_TOP - 1]
        self.assertEqual("".join(c.ch for c in after).rstrip(), want)
        self.assertEqual([(c.fg, c.bg) for c in after], [(c.fg, c.bg) for c in before])
        self.assertEqual(pane.row(WINDOW_TOP + 1), "second line")
        self.assertEqual(self.finish(pane), want.encode() + b"\r\nsecond line\x1a")


class Reformat(MemoEditorTest):
    def test_alt_r_reformats_every_paragraph(self):
        pane = self.run_demo(b"one\r\ntwo\r\nthree\r\n\r\nfour\r\n   five")
        self.wait_row(pane, WINDOW_TOP + 5, "   five")
        pane.send_keys("M-r")
        pane.wait_for("four five")
        self.assertEqual(self.window_rows(pane, 4), ["one two three", "", "four five", ""])
        self.assertEqual(self.finish(pane), b"one two three\r\n\r\nfour five\x1a")

    def test_ctrl_b_reformats_one_paragraph(self):
        pane = self.run_demo(b"a\r\nb\r\n\r\nc\r\nd")
        self.wait_row(pane, WINDOW_TOP + 4, "d")
        pane.send_keys("C-b")
        pane.send_text("X")
        pane.wait_for("a b")
        self.assertEqual(self.window_rows(pane, 4), ["a b", "X", "c", "d"])
        self.finish(pane)


class Moving(MemoEditorTest):
    TEXT = b"\r\n".join(b"line %d" % n for n in range(1, 31))

    def test_paging_and_window_keys(self):
        pane = self.run_demo(self.TEXT)
        pane.wait_for("line 14")
        pane.send_keys("C-NPage")   # text bottom: the last line in the bottom row
        pane.wait_for("line 30")
        self.assertEqual(pane.row(WINDOW_TOP), "line 17")
        self.assertEqual(pane.cursor()[:2], (8, 22))
        pane.send_keys("C-Home")    # window top
        self.wait_cursor(pane, 8, WINDOW_TOP)
        pane.send_keys("C-PPage")   # text top
        self.wait_row(pane, WINDOW_TOP, "line 1")
        self.wait_cursor(pane, 1, WINDOW_TOP)
        pane.send_keys("NPage")     # one window down: line 14 in the top row
        self.wait_row(pane, WINDOW_TOP, "line 14")
        pane.send_keys("C-q", "x")  # Ctrl-Q and a plain letter: the window's bottom row
        self.wait_cursor(pane, 1, 22)
        # Ctrl-End keeps it there; Ctrl-S and Ctrl-D (no flow control) move by a column.
        pane.send_keys("C-End", "End", "C-s", "C-s", "C-s", "C-d")
        pane.send_text("#")
        pane.wait_for("line #27")
        self.assertEqual(self.finish(pane), self.TEXT.replace(b"line 27", b"line #27") + b"\x1a")

    def test_scroll_keys_and_delete_line(self):
        pane = self.run_demo(self.TEXT)
        pane.wait_for("line 14")
        pane.send_keys("C-z", "C-z")    # the text moves up two rows
        self.wait_row(pane, WINDOW_TOP, "line 3")
        pane.send_keys("C-y")           # the cursor line (3, dragged along) goes
        self.wait_row(pane, WINDOW_TOP, "line 4")
        pane.send_keys("C-w")
        self.wait_row(pane, WINDOW_TOP, "line 2")
        self.assertEqual(pane.row(WINDOW_TOP + 1), "line 4")
        text = self.finish(pane)
        self.assertEqual(text, self.TEXT.replace(b"line 3\r\n", b"") + b"\x1a")


if __name__ == "__main__":
    unittest.main()
