"""Every key the programs need, typed through tmux, arrives as its key (by its name)."""

import re
import unittest

from tmux_harness import Pane, binary

LAST = re.compile(r"LAST #(\d+) KEY (\S+)")
LOGGED = re.compile(r"#(\d+) KEY (\S+)$")

# (what to type, expected key); a tuple types several tmux keys as one entry.
KEYS = [
    # The editor's two-key commands and control keys (raw mode: no flow control, no signals)
    ("C-q", "Ctrl-Q"), ("C-y", "Ctrl-Y"), ("C-o", "Ctrl-O"), ("C-w", "Ctrl-W"),
    ("C-s", "Ctrl-S"), ("C-c", "Ctrl-C"), ("C-z", "Ctrl-Z"), ("C-p", "Ctrl-P"), ("C-a", "Ctrl-A"),
    ("C-v", "Ctrl-V"), ("C-Space", "Ctrl-Break"),
    # Ctrl-arrows and the Ctrl block keys (terminfo's kLFT5 ... under tmux-256color)
    ("C-Left", "Ctrl-Left"), ("C-Right", "Ctrl-Right"), ("C-Home", "Ctrl-Home"), ("C-End", "Ctrl-End"),
    ("C-PPage", "Ctrl-PgUp"), ("C-NPage", "Ctrl-PgDn"),
    # Special keys that must never arrive as a character key (Esc, Enter, Backspace)
    ("M-Left", "Alt-Left"), ("C-Up", "Ctrl-Up"), ("S-F12", "Shift-F12"),
    # Alt-letters and digits
    ("M-r", "Alt-R"), ("M-R", "Alt-R"), ("M-q", "Alt-Q"), ("M-m", "Alt-M"), ("M-1", "Alt-1"),
    # Function keys and the block above the arrows
    ("F1", "F1"), ("F10", "F10"), ("F11", "F11"), ("F12", "F12"),
    ("IC", "Ins"), ("DC", "Del"), ("Home", "Home"), ("End", "End"),
    ("PPage", "PgUp"), ("NPage", "PgDn"),
    ("Up", "Up"), ("Down", "Down"), ("Left", "Left"), ("Right", "Right"),
    # Character keys of their own names
    ("Tab", "Tab"), ("BTab", "Shift-Tab"), ("BSpace", "Backspace"), ("C-h", "Backspace"),
    ("Enter", "Enter"), ("C-j", "Ctrl-J"), ("Escape", "Esc"),
]


class KeyEcho:
    """keyecho in a pane; next_word() waits for the next key and returns the name it showed."""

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
        return m.group(2)

    def assert_count(self, got, want):
        if got != want:
            raise AssertionError(f"expected key #{want}, the screen shows #{got}")

    def log(self):
        """The keys of the log rows, oldest first."""
        words = []
        for line in self.pane.lines()[3:]:
            m = re.match(r"#(\d+) KEY (\S+)", line)
            if m:
                words.append((int(m.group(1)), m.group(2)))
        return words


class KeysArrive(unittest.TestCase):
    def check_keys(self, pane_env=None, poll=False, keys=KEYS):
        argv = [binary("keyecho"), "--until", "never"] + (["--poll"] if poll else [])
        with Pane(argv, env=pane_env) as pane:
            echo = KeyEcho(pane)
            for typed, want in keys:
                names = typed if isinstance(typed, tuple) else (typed,)
                pane.send_keys(*names)
                got = echo.next_word()
                self.assertEqual(got, want, f"{typed}: got {got}, want {want}")

    def test_every_key_of_the_table(self):
        self.check_keys()

    def test_keys_through_the_key_test(self):
        # The programs wait by polling; a lone Esc and a sequence must come through it too.
        self.check_keys(poll=True, keys=[("Escape", "Esc"), ("C-Left", "Ctrl-Left"), ("M-r", "Alt-R"),
                                          ("a", "a")])

    def test_keys_on_a_terminal_without_the_extended_names(self):
        # vt220's terminfo knows no Ctrl-arrows and no Home 1~ as Home: the decoder of the
        # raw xterm forms and the VT220 key names takes over. It also claims ^H for
        # Backspace, while the terminal sends 0x7F: both are Backspace.
        self.check_keys(pane_env={"TERM": "vt220"}, keys=[
            ("C-Left", "Ctrl-Left"), ("C-Right", "Ctrl-Right"), ("C-Home", "Ctrl-Home"), ("C-End", "Ctrl-End"),
            ("C-PPage", "Ctrl-PgUp"), ("C-NPage", "Ctrl-PgDn"), ("Home", "Home"), ("End", "End"),
            ("F1", "F1"), ("F12", "F12"), ("BTab", "Shift-Tab"), ("Escape", "Esc"),
            ("M-r", "Alt-R"), ("DC", "Del"), ("BSpace", "Backspace"), ("C-h", "Backspace")])

    def test_typed_characters_in_cp437(self):
        with Pane([binary("keyecho")]) as pane:
            echo = KeyEcho(pane)
            for text, want in (("é", "0x82"), ("ß", "0xE1"), ("a", "a"), ("½", "0xAB")):
                pane.send_text(text)
                self.assertEqual(echo.next_word(), want, text)
            pane.bell_rang()
            pane.send_text("€")  # not in CP437: refused with the bell, nothing delivered
            pane.send_text("z")
            self.assertEqual(echo.next_word(), "z")
            self.assertTrue(pane.bell_rang())

    def test_raw_sequences_of_other_terminals(self):
        with Pane([binary("keyecho")]) as pane:
            echo = KeyEcho(pane)
            for seq, want in ((b"\x1b[5^", "Ctrl-PgUp"),    # rxvt Ctrl-PgUp
                              (b"\x1bOd", "Ctrl-Left"),     # rxvt Ctrl-Left
                              (b"\x1b[[A", "F1"),    # Linux console F1
                              (b"\x1b[1;5D", "Ctrl-Left"),  # xterm Ctrl-Left
                              (b"\x7f", "Backspace"), (b"\x08", "Backspace"), (b"\r", "Enter"),
                              (b"\x00", "Ctrl-Break")):
                pane.send_hex(*seq)
                self.assertEqual(echo.next_word(), want, seq)

    def test_keys_typed_during_a_delay_stay_queued(self):
        with Pane([binary("keyecho"), "--delay", "700"]) as pane:
            echo = KeyEcho(pane)
            pane.send_text("a")
            self.assertEqual(echo.next_word(), "a")
            # keyecho now pauses; these arrive during the pause and must all come, in order.
            # (An Esc queued before another key would read as Alt and that key, as on
            # every terminal, so it comes last.)
            pane.send_keys("b", "C-Left", "F1")
            pane.send_text("c")
            pane.send_keys("Escape")
            pane.wait_for("#6 KEY", timeout=10)
            self.assertEqual([w for _, w in echo.log()],
                             ["a", "b", "Ctrl-Left", "F1", "c", "Esc"])


if __name__ == "__main__":
    unittest.main()
