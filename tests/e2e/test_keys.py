"""Every key the programs need, typed through tmux, arrives as its PC key word."""

import re
import unittest

from tmux_harness import Pane, binary

LAST = re.compile(r"LAST #(\d+) KEY 0x([0-9A-F]{4})")
LOGGED = re.compile(r"#(\d+) KEY 0x([0-9A-F]{4})$")

# (what to type, expected key word); a tuple types several tmux keys as one entry.
KEYS = [
    # The editor's two-key commands and control keys (raw mode: no flow control, no signals)
    ("C-q", 0x0011), ("C-y", 0x0019), ("C-o", 0x000F), ("C-w", 0x0017),
    ("C-s", 0x0013), ("C-c", 0x0003), ("C-z", 0x001A), ("C-p", 0x0010), ("C-a", 0x0001),
    ("C-v", 0x0016), ("C-Space", 0x0000),
    # Ctrl-arrows and the Ctrl block keys (terminfo's kLFT5 ... under tmux-256color)
    ("C-Left", 0x7300), ("C-Right", 0x7400), ("C-Home", 0x7700), ("C-End", 0x7500),
    ("C-PPage", 0x8400), ("C-NPage", 0x7600),
    # Alt-letters and digits
    ("M-r", 0x1300), ("M-R", 0x1300), ("M-q", 0x1000), ("M-m", 0x3200), ("M-1", 0x7800),
    # Function keys and the block above the arrows
    ("F1", 0x3B00), ("F10", 0x4400), ("F11", 0x8500), ("F12", 0x8600),
    ("IC", 0x5200), ("DC", 0x5300), ("Home", 0x4700), ("End", 0x4F00),
    ("PPage", 0x4900), ("NPage", 0x5100),
    ("Up", 0x4800), ("Down", 0x5000), ("Left", 0x4B00), ("Right", 0x4D00),
    # Ordinary keys with their scan codes
    ("Tab", 0x0F09), ("BTab", 0x0F00), ("BSpace", 0x0E08), ("C-h", 0x0E08),
    ("Enter", 0x1C0D), ("C-j", 0x000A), ("Escape", 0x011B),
]


class KeyEcho:
    """keyecho in a pane; type() sends one key and returns the key word it showed."""

    def __init__(self, pane):
        self.pane = pane
        self.count = 0
        pane.wait_for("KEYECHO ready")

    def next_word(self):
        """Waits until key #n is shown whole: the line on row 3 and the newest log row, which
        the program draws after it, show the same key. A screen read while the terminal has
        taken only part of the program's output (the count of the new key beside the word
        of the one before) is not taken for the key, and the next key is typed only after
        this one's effect is complete."""
        self.count += 1
        n = self.count

        def shown(lines):
            last, logged = LAST.search(lines[2]), LOGGED.match(lines[-1])
            return (last is not None and logged is not None and int(last.group(1)) >= n
                    and last.groups() == logged.groups())

        lines = self.pane.wait_until(shown, what=f"key #{n}")
        m = LAST.search(lines[2])
        self.assert_count(int(m.group(1)), n)
        return int(m.group(2), 16)

    def assert_count(self, got, want):
        if got != want:
            raise AssertionError(f"expected key #{want}, the screen shows #{got}")

    def log(self):
        """The key words of the log rows, oldest first."""
        words = []
        for line in self.pane.lines()[3:]:
            m = re.match(r"#(\d+) KEY 0x([0-9A-F]{4})", line)
            if m:
                words.append((int(m.group(1)), int(m.group(2), 16)))
        return words


class KeysArrive(unittest.TestCase):
    def check_keys(self, pane_env=None, poll=False, keys=KEYS):
        argv = [binary("keyecho"), "--until", "0xFFFF"] + (["--poll"] if poll else [])
        with Pane(argv, env=pane_env) as pane:
            echo = KeyEcho(pane)
            for typed, want in keys:
                names = typed if isinstance(typed, tuple) else (typed,)
                pane.send_keys(*names)
                got = echo.next_word()
                self.assertEqual(got, want, f"{typed}: got 0x{got:04X}, want 0x{want:04X}")

    def test_every_key_of_the_table(self):
        self.check_keys()

    def test_keys_through_the_key_test(self):
        # The programs wait by polling; a lone Esc and a sequence must come through it too.
        self.check_keys(poll=True, keys=[("Escape", 0x011B), ("C-Left", 0x7300), ("M-r", 0x1300),
                                          ("a", 0x0061)])

    def test_keys_on_a_terminal_without_the_extended_names(self):
        # vt220's terminfo knows no Ctrl-arrows and no Home 1~ as Home: the decoder of the
        # raw xterm forms and the VT220 key names takes over. It also claims ^H for
        # Backspace, while the terminal sends 0x7F: both are Backspace.
        self.check_keys(pane_env={"TERM": "vt220"}, keys=[
            ("C-Left", 0x7300), ("C-Right", 0x7400), ("C-Home", 0x7700), ("C-End", 0x7500),
            ("C-PPage", 0x8400), ("C-NPage", 0x7600), ("Home", 0x4700), ("End", 0x4F00),
            ("F1", 0x3B00), ("F12", 0x8600), ("BTab", 0x0F00), ("Escape", 0x011B),
            ("M-r", 0x1300), ("DC", 0x5300), ("BSpace", 0x0E08), ("C-h", 0x0E08)])

    def test_typed_characters_in_cp437(self):
        with Pane([binary("keyecho")]) as pane:
            echo = KeyEcho(pane)
            for text, want in (("é", 0x0082), ("ß", 0x00E1), ("a", 0x0061), ("½", 0x00AB)):
                pane.send_text(text)
                self.assertEqual(echo.next_word(), want, text)
            pane.bell_rang()
            pane.send_text("€")  # not in CP437: refused with the bell, nothing delivered
            pane.send_text("z")
            self.assertEqual(echo.next_word(), 0x007A)
            self.assertTrue(pane.bell_rang())

    def test_raw_sequences_of_other_terminals(self):
        with Pane([binary("keyecho")]) as pane:
            echo = KeyEcho(pane)
            for seq, want in ((b"\x1b[5^", 0x8400),    # rxvt Ctrl-PgUp
                              (b"\x1bOd", 0x7300),     # rxvt Ctrl-Left
                              (b"\x1b[[A", 0x3B00),    # Linux console F1
                              (b"\x1b[1;5D", 0x7300),  # xterm Ctrl-Left
                              (b"\x7f", 0x0E08), (b"\x08", 0x0E08), (b"\r", 0x1C0D),
                              (b"\x00", 0x0000)):
                pane.send_hex(*seq)
                self.assertEqual(echo.next_word(), want, seq)

    def test_keys_typed_during_a_delay_stay_queued(self):
        with Pane([binary("keyecho"), "--delay", "700"]) as pane:
            echo = KeyEcho(pane)
            pane.send_text("a")
            self.assertEqual(echo.next_word(), 0x0061)
            # keyecho now pauses; these arrive during the pause and must all come, in order.
            # (An Esc queued before another key would read as Alt and that key, as on
            # every terminal, so it comes last.)
            pane.send_keys("b", "C-Left", "F1")
            pane.send_text("c")
            pane.send_keys("Escape")
            pane.wait_for("#6 KEY", timeout=10)
            self.assertEqual([w for _, w in echo.log()],
                             [0x0061, 0x0062, 0x7300, 0x3B00, 0x0063, 0x011B])


if __name__ == "__main__":
    unittest.main()
