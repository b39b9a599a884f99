"""End-to-end tests in a real terminal: a program runs in a tmux pane of its own server.

API (everything a test needs):

    binary(name)                  path of a built program (QRK_BIN set by ctest)
    Pane(argv, cwd=None, env=None, width=80, height=25, alternate_screen=True,
         after=None)              starts argv in a fresh tmux server (own socket, 80 x 25,
                                  TERM=tmux-256color, LANG=C.UTF-8, xterm-keys on,
                                  escape-time 0, ASAN_OPTIONS=detect_leaks=0); env: extra
                                  variables for the program only (e.g. {"TERM": "vt220"});
                                  after: shell commands run in the pane once the program
                                  ended (e.g. "stty -a > file"); cwd: the directory it
                                  runs in (default: pane.tmpdir). Use it as a context
                                  manager, or call close() to kill the server. With the
                                  alternate screen on (the default) the pane shows after
                                  the exit what the program printed on leaving (the last
                                  screen's text, at its rows); with it off the drawn
                                  screen stays and that text follows below it.
    pane.send_text(text)          types text literally
    pane.send_keys(*names)        tmux key names: "Enter", "Escape", "C-q", "M-r", "F1",
                                  "IC", "DC", "Home", "PPage", "C-Left", "BTab", "BSpace"
    pane.send_hex(*byte_values)   raw bytes, e.g. send_hex(0x1b, 0x5b, 0x41)
    pane.lines()                  the screen as a list of height strings (no trailing blanks)
    pane.text()                   the screen as one string
    pane.row(n)                   row n (1-based) of the screen
    pane.history()                the scrolled-off lines and the screen, oldest first
    pane.wait_for(text, timeout=5)       waits until text is on the screen; returns lines()
    pane.wait_until(predicate, timeout=5) waits until predicate(lines()) is true
    pane.wait_stable(quiet=0.15, timeout=5) waits until the screen stops changing
    pane.cells()                  rows of Cell(ch, fg, bg, bold, reverse, underline); fg and
                                  bg are 0..255 or None for the terminal's default
    pane.cell(col, row)           one Cell, 1-based
    pane.cursor()                 (col, row, visible), 1-based
    pane.format(fmt)              any tmux format of the pane, e.g. "#{alternate_on}"
    pane.bell_rang()              True if the bell rang since the last call
    pane.resize(width, height)    resizes the window
    pane.pid()                    process id of the program
    pane.signal(sig)              sends a signal to the program
    pane.step_until(predicate, timeout=60) lets the program run in short steps, stopped
                                  (SIGSTOP) between them, until predicate(lines()) is
                                  true after a step; returns lines() and leaves the
                                  program stopped: work that would finish between two
                                  looks is seen on the way, however fast or loaded the
                                  machine is
    pane.stop()                   stops the program (SIGSTOP), so that keys sent to it are
                                  taken in the steps of step_until
    pane.resume()                 lets a stopped program run on (SIGCONT)
    pane.wait_exit(timeout=5)     waits until the program ended; returns its exit code
    pane.wait_done(timeout=5)     waits until the commands after it ended too
    pane.tmpdir                   a private directory of the pane (removed at close)
    search(pane, mode, text)      at the menu: the find ('1'), mode 'M' or 'D', text, Enter

Every wait polls capture-pane and fails with the screen in the message when its time is up;
no test sleeps for a fixed time to let something happen.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass

POLL = 0.02
STEP = 0.001  # how long step_until lets the program run at a time


def binary(name):
    base = os.environ.get("QRK_BIN")
    if not base:
        raise RuntimeError("QRK_BIN is not set (ctest sets it to <build>/bin)")
    path = os.path.join(base, name)
    if not os.path.exists(path):
        raise RuntimeError(f"{path} is not built")
    return path


@dataclass(frozen=True)
class Cell:
    ch: str
    fg: object  # 0..255, or None for the default colour
    bg: object
    bold: bool
    reverse: bool
    underline: bool


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class _Style:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.reverse = False
        self.underline = False

    def apply(self, params):
        codes = [int(p) if p.isdigit() else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 4:
                self.underline = True
            elif c == 24:
                self.underline = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = c - 30
            elif 40 <= c <= 47:
                self.bg = c - 40
            elif 90 <= c <= 97:
                self.fg = c - 90 + 8
            elif 100 <= c <= 107:
                self.bg = c - 100 + 8
            elif c == 39:
                self.fg = None
            elif c == 49:
                self.bg = None
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if c == 38:
                    self.fg = codes[i + 2]
                else:
                    self.bg = codes[i + 2]
                i += 2
            elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                i += 4  # direct colours do not occur here
            i += 1

    def cell(self, ch):
        return Cell(ch, self.fg, self.bg, self.bold, self.reverse, self.underline)


def parse_sgr_capture(data, width):
    """Turns the output of capture-pane -p -e -N into rows of Cells."""
    style = _Style()
    rows = []
    for line in data.split("\n"):
        row = []
        pos = 0
        for m in SGR.finditer(line):
            row.extend(style.cell(ch) for ch in line[pos:m.start()])
            style.apply(m.group(1))
            pos = m.end()
        row.extend(style.cell(ch) for ch in line[pos:])
        while len(row) < width:
            row.append(style.cell(" "))
        rows.append(row[:width])
    return rows


class Pane:
    def __init__(self, argv, cwd=None, env=None, width=80, height=25,
                 alternate_screen=True, after=None):
        self.width = width
        self.height = height
        self.tmpdir = tempfile.mkdtemp(prefix="qrk-e2e-")
        self._socket = os.path.join(self.tmpdir, "tmux.sock")
        self._pidfile = os.path.join(self.tmpdir, "program.pid")
        self._exitfile = os.path.join(self.tmpdir, "program.exit")
        self._donefile = os.path.join(self.tmpdir, "pane.done")
        conf = os.path.join(self.tmpdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\n"
                    "set -g xterm-keys on\n"
                    "set -s escape-time 0\n"
                    "set -g status off\n"
                    "set -g remain-on-exit on\n"
                    "set -g history-limit 1000\n"
                    f"setw -g alternate-screen {'on' if alternate_screen else 'off'}\n")
        script = os.path.join(self.tmpdir, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s || exit 1\n" % shlex.quote(cwd or self.tmpdir))
            assignments = " ".join(shlex.quote(f"{k}={v}") for k, v in (env or {}).items())
            f.write("env %s sh -c 'echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec \"$@\"' %s %s\n"
                    % (assignments, shlex.quote(self._pidfile),
                       " ".join(shlex.quote(a) for a in argv)))
            f.write("echo $? > %s.tmp && mv %s.tmp %s\n"
                    % ((shlex.quote(self._exitfile),) * 3))
            if after:
                f.write(after + "\n")
            f.write("touch %s\n" % shlex.quote(self._donefile))
        server_env = dict(os.environ)
        for name in ("LC_ALL", "LC_CTYPE", "TMUX", "TMUX_PANE"):
            server_env.pop(name, None)
        server_env["LANG"] = "C.UTF-8"
        server_env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self._env = server_env
        self._bell_seen = False
        self._tmux("-f", conf, "new-session", "-d", "-s", "qrk", "-x", str(width),
                   "-y", str(height), "sh " + shlex.quote(script))

    # --- plumbing
    def _tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-u", "-S", self._socket, *args], env=self._env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if check and r.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def format(self, fmt):
        return self._tmux("display-message", "-p", "-t", "qrk", fmt).rstrip("\n")

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.tmpdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- typing
    def send_text(self, text):
        self._tmux("send-keys", "-t", "qrk", "-l", text)

    def send_keys(self, *names):
        self._tmux("send-keys", "-t", "qrk", *names)

    def send_hex(self, *byte_values):
        self._tmux("send-keys", "-t", "qrk", "-H", *("%02x" % b for b in byte_values))

    # --- reading
    def lines(self):
        out = self._tmux("capture-pane", "-p", "-t", "qrk")
        rows = out.split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [r.rstrip() for r in rows]

    def text(self):
        return "\n".join(self.lines())

    def history(self):
        out = self._tmux("capture-pane", "-p", "-S", "-", "-t", "qrk")
        return [r.rstrip() for r in out.rstrip("\n").split("\n")]

    def row(self, n):
        return self.lines()[n - 1]

    def cells(self):
        out = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "qrk")
        return parse_sgr_capture(out, self.width)[: self.height]

    def cell(self, col, row):
        return self.cells()[row - 1][col - 1]

    def cursor(self):
        x, y, flag = self.format("#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x) + 1, int(y) + 1, flag == "1"

    def bell_rang(self):
        # tmux keeps the flag until the window is looked at; report each bell once.
        rang = self.format("#{window_bell_flag}") == "1"
        if rang:
            self._tmux("kill-session", "-C", "-t", "qrk", check=False)
        return rang

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "qrk", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # --- waiting
    def wait_until(self, predicate, timeout=5.0, what="condition"):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(lines))
            time.sleep(POLL)

    def wait_for(self, text, timeout=5.0):
        return self.wait_until(lambda lines: text in "\n".join(lines), timeout, repr(text))

    def wait_stable(self, quiet=0.15, timeout=5.0):
        deadline = time.monotonic() + timeout
        last = self.lines()
        since = time.monotonic()
        while time.monotonic() - since < quiet:
            if time.monotonic() > deadline:
                raise AssertionError("screen did not settle:\n" + "\n".join(last))
            time.sleep(POLL)
            now = self.lines()
            if now != last:
                last, since = now, time.monotonic()
        return last

    # --- the program
    def _wait_file(self, path, timeout, what):
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + self.text())
            time.sleep(POLL)

    def pid(self):
        self._wait_file(self._pidfile, 5.0, "the program to start")
        with open(self._pidfile) as f:
            return int(f.read().strip())

    def signal(self, sig=signal.SIGTERM):
        os.kill(self.pid(), sig)

    def step_until(self, predicate, timeout=60.0, what="condition"):
        pid = self.pid()
        deadline = time.monotonic() + timeout
        while True:
            os.kill(pid, signal.SIGCONT)
            time.sleep(STEP)
            os.kill(pid, signal.SIGSTOP)
            # What the program wrote before it stopped reaches the screen a moment later:
            # the screen is taken once it has stopped changing.
            lines = self.lines()
            while (now := self.lines()) != lines:
                lines = now
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                self.resume()
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(lines))

    def stop(self):
        os.kill(self.pid(), signal.SIGSTOP)

    def resume(self):
        os.kill(self.pid(), signal.SIGCONT)

    def wait_exit(self, timeout=5.0):
        self._wait_file(self._exitfile, timeout, "the program to end")
        with open(self._exitfile) as f:
            return int(f.read().strip())

    def wait_done(self, timeout=5.0):
        self._wait_file(self._donefile, timeout, "the pane's commands to end")


# The menu's last line: the menu is on the screen.
MENU_END = "(ESC) to EXIT the program"


def search(pane, mode, text):
    """From the menu: starts the find, answers its question with mode ("M" or "D") and
    types text and Enter into its field."""
    pane.send_text("1")
    pane.wait_for("Which one? <M> Model or <D> Description search.")
    pane.send_text(mode)
    pane.wait_for("Please enter")
    pane.send_text(text)
    pane.send_keys("Enter")


def first_hit_then_leave(pane, mode, text):
    """From the menu: finds text (mode "M" or "D"), returns the screen of the first hit,
    then leaves the find and the program (the caller checks pane.wait_exit())."""
    search(pane, mode, text)
    screen = "\n".join(pane.wait_for("press a key to look for more..."))
    pane.send_keys("Escape")
    pane.wait_for(MENU_END)
    pane.send_keys("Escape")
    return screen
