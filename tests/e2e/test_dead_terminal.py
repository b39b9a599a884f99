"""A terminal that goes away without a hangup signal (a pseudo-terminal whose other end
closes, of a program it is not the controlling terminal of): the next read fails at once,
and the program ends as it does on a hangup instead of asking again forever."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time
import unittest

from tmux_harness import binary


class DeadTerminal(unittest.TestCase):
    def test_a_terminal_gone_without_a_hangup_ends_the_program(self):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color")
        # A session of its own without a controlling terminal: no SIGHUP will come.
        proc = subprocess.Popen([binary("keyecho")], stdin=slave, stdout=slave,
                                stderr=subprocess.DEVNULL, start_new_session=True, env=env)
        os.close(slave)
        shown = b""
        deadline = time.monotonic() + 20
        while b"KEYECHO ready" not in shown and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    break
        self.assertIn(b"KEYECHO ready", shown)
        os.close(master)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("the program still reads a terminal that is gone")


if __name__ == "__main__":
    unittest.main()
