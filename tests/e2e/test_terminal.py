"""The terminal backend on a real terminal: glyphs, colours, size, and the terminal
given back on every way out."""

import os
import signal
import subprocess
import unittest

from tmux_harness import Pane, binary

GLYPHS = "☺╚█⌂é░▒▓─│╝ß\u00a0"  # keyecho's sample at column 22 of row 2
AFTER = "stty -a > stty.txt; echo AFTER; sleep 30"  # in the pane once the program ended


class Drawing(unittest.TestCase):
    def test_cp437_glyphs_and_colours(self):
        with Pane([binary("keyecho")]) as pane:
            pane.wait_for("KEYECHO ready")
            row = pane.cells()[1]
            self.assertEqual("".join(c.ch for c in row[:20]), "═" * 20)
            # 0x17 grey on blue, 0x71 blue on grey (curses colour numbers: 4 blue, 7 white)
            self.assertEqual({(c.fg, c.bg) for c in row[:10]}, {(7, 4)})
            self.assertEqual({(c.fg, c.bg) for c in row[10:20]}, {(4, 7)})
            self.assertEqual("".join(c.ch for c in row[21:21 + len(GLYPHS)]), GLYPHS)
            bright = row[39]  # 0x1F: bright white on blue, a colour of its own on 256 colours
            self.assertEqual((bright.ch, bright.fg, bright.bg, bright.bold), ("B", 15, 4, False))
            self.assertEqual((row[49].fg, row[49].bg), (0, 7))  # 0x70
            self.assertEqual(pane.cursor(), (1, 3, True))

    def test_glyphs_without_a_utf8_locale(self):
        # The backend falls back to C.UTF-8 for the character type.
        with Pane([binary("keyecho")], env={"LANG": "C", "LC_ALL": "C"}) as pane:
            pane.wait_for("KEYECHO ready")
            self.assertTrue(pane.row(2).startswith("═" * 20 + " " + GLYPHS.rstrip("\u00a0")))
            pane.send_text("é")
            pane.wait_for("LAST #1 KEY 0x82")

    def test_monochrome_terminal(self):
        # vt220 has no colours: video mode 7, 0x70 drawn reverse, 0x07 plain.
        with Pane([binary("keyecho")], env={"TERM": "vt220"}) as pane:
            pane.wait_for("KEYECHO ready")
            cells = pane.cells()
            mono, plain = cells[1][49], cells[0][0]
            self.assertEqual((mono.ch, mono.reverse), ("M", True))
            self.assertEqual((plain.ch, plain.reverse, plain.fg, plain.bg), ("K", False, None, None))
            self.assertEqual(cells[1][0].ch, "═")

    def test_small_terminal_asks_to_be_enlarged_and_recovers(self):
        with Pane([binary("keyecho")], width=60, height=20) as pane:
            pane.wait_for("Please enlarge the terminal to 80 x 25.")
            pane.bell_rang()
            pane.send_text("a")  # the screen cannot be seen: refused with the bell
            pane.wait_until(lambda _: pane.bell_rang(), what="the bell")
            pane.resize(80, 25)
            pane.wait_for("KEYECHO ready")
            self.assertNotIn("enlarge", pane.text())
            pane.send_text("b")
            pane.wait_for("#1 KEY b")
            pane.resize(100, 30)  # larger: the screen stays at the top left
            pane.send_text("c")
            pane.wait_for("#2 KEY c")
            self.assertEqual(pane.row(1), "KEYECHO ready")
            self.assertEqual(pane.row(25), "#2 KEY c")
            self.assertEqual(pane.cell(81, 2).ch, " ")


class GivenBack(unittest.TestCase):
    """Each way out leaves the terminal sane: its modes, the cursor, the normal screen."""

    def run_to_end(self, argv, end, env=None):
        with Pane(argv, env=env, after=AFTER) as pane:
            end(pane)
            code = pane.wait_exit()
            pane.wait_for("AFTER")
            with open(os.path.join(pane.tmpdir, "stty.txt")) as f:
                modes = " " + f.read().replace("\n", " ")
            for flag in (" icanon", " echo", " isig", " ixon", " icrnl", " iexten"):
                self.assertIn(flag, modes, "stty -a after the program")
            self.assertTrue(pane.cursor()[2], "cursor visible")
            self.assertEqual(pane.format("#{alternate_on}"), "0", "back on the normal screen")
            return code, pane.history()

    @staticmethod
    def wait_then(*keys):
        def end(pane):
            pane.wait_for("KEYECHO ready")
            pane.send_keys(*keys)
        return end

    def test_signals_restore_the_terminal(self):
        # Every signal whose default ends the program gives the terminal back first and
        # then ends it by the signal: the shell reports 128 + its number.
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT,
                    signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                    signal.SIGPROF, signal.SIGXCPU, signal.SIGRTMIN, signal.SIGABRT):
            with self.subTest(sig=sig.name):
                def end(pane):
                    pane.wait_for("KEYECHO ready")
                    pane.signal(sig)
                code, lines = self.run_to_end([binary("keyecho")], end)
                self.assertEqual(code, 128 + sig)
                # Nothing of the program's screen; the shell may name the signal.
                self.assertEqual(lines[-1], "AFTER")
                self.assertLessEqual(len(lines), 2, lines)
                self.assertFalse(any("KEYECHO" in line for line in lines))

    def test_pipe_and_file_size_signals_are_ignored(self):
        # A write they would cut fails instead, and the program goes on.
        def end(pane):
            pane.wait_for("KEYECHO ready")
            pane.signal(signal.SIGPIPE)
            pane.signal(signal.SIGXFSZ)
            pane.send_text("a")
            pane.wait_for("#1 KEY a")
            pane.send_keys("F10")
        code, lines = self.run_to_end([binary("keyecho")], end)
        self.assertEqual(code, 0)
        self.assertEqual(lines, ["AFTER"])

    def test_last_screen_is_printed_when_not_cleared(self):
        code, lines = self.run_to_end([binary("keyecho"), "--keep"], self.wait_then("F10"))
        self.assertEqual(code, 0)
        top = lines.index("KEYECHO ready")
        self.assertTrue(lines[top + 1].startswith("═" * 20 + " " + GLYPHS.rstrip("\u00a0")))
        self.assertTrue(lines[top + 2].startswith("LAST #1 KEY F10"))
        self.assertTrue(lines[top + 2].endswith("BYE"))
        self.assertEqual(lines[top + 3:top + 24], [""] * 21, "blank rows inside are kept")
        self.assertEqual(lines[top + 24:], ["#1 KEY F10", "AFTER"])

    def test_cleared_screen_prints_nothing(self):
        code, lines = self.run_to_end([binary("keyecho")], self.wait_then("F10"))
        self.assertEqual(code, 0)
        self.assertEqual(lines, ["AFTER"])

    def test_terminal_without_an_alternate_screen(self):
        # vt100 has none: a screen the program left blank is cleared and the cursor put on
        # the first row, so that the shell goes on at the top; a last screen with text
        # stays as it was drawn, the shell below it.
        for keep in (False, True):
            with self.subTest(keep=keep):
                argv = [binary("keyecho")] + (["--keep"] if keep else [])
                with Pane(argv, env={"TERM": "vt100"}, after="echo AFTER; sleep 30") as pane:
                    pane.wait_for("KEYECHO ready")
                    pane.send_keys("F10")
                    self.assertEqual(pane.wait_exit(), 0)
                    lines = pane.wait_for("AFTER")
                    if keep:
                        # The text runs to row 25: the shell's line scrolls it up by one.
                        history = pane.history()
                        top = history.index("KEYECHO ready")
                        self.assertTrue(history[top + 2].startswith("LAST #1 KEY F10"))
                        self.assertEqual(history[top + 24:], ["#1 KEY F10", "AFTER"])
                    else:
                        self.assertEqual(lines, ["AFTER"] + [""] * 24)

    def test_unset_terminal_type(self):
        code, lines = self.run_to_end([binary("keyecho")], lambda pane: None, env={"TERM": ""})
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["keyecho: TERM is not set: set it to the terminal's type "
                                 "(xterm-256color, say)", "AFTER"])

    def test_unknown_terminal_type(self):
        code, lines = self.run_to_end([binary("keyecho")], lambda pane: None,
                                      env={"TERM": "no-such-terminal"})
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["keyecho: this terminal type (TERM) is not known, or the "
                                 "terminal cannot be used", "AFTER"])

    def test_terminal_that_cannot_place_the_cursor(self):
        # TERM=dumb knows no cursor addressing: one line on stderr, exit code 1, nothing
        # drawn.
        code, lines = self.run_to_end([binary("keyecho")], lambda pane: None, env={"TERM": "dumb"})
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["keyecho: this terminal type (TERM) cannot place the cursor", "AFTER"])

    def test_no_terminal(self):
        r = subprocess.run([binary("keyecho")], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=10,
                           env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("needs a terminal", r.stderr)
        self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main()
