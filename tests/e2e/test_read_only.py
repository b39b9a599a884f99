"""qrkfind on a data set the user may only read (files 0444 in a directory 0555), run as
an unprivileged user: it finds and shows the records and changes nothing, where qrk stops
on the fatal panel. Run as root, the programs are started as the user nobody; the test is
skipped, saying why, where it cannot change user."""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from tmux_harness import MENU_END, Pane, binary, first_hit_then_leave

UNPRIVILEGED = "nobody"


def as_unprivileged():
    """The command prefix that runs a program as an unprivileged user, or a reason why
    there is none."""
    if os.geteuid() != 0:
        return [], None
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None, "setpriv is not installed, so the test cannot change user"
    try:
        user = pwd.getpwnam(UNPRIVILEGED)
    except KeyError:
        return None, "there is no user %s to run the programs as" % UNPRIVILEGED
    prefix = [setpriv, "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
              "--clear-groups", "--"]
    probe = subprocess.run(prefix + [binary("qrkfind"), "--version"], capture_output=True)
    if probe.returncode != 0:
        return None, ("the user %s cannot run %s (%s), so the test cannot change user"
                      % (UNPRIVILEGED, binary("qrkfind"), probe.stderr.decode().strip()))
    return prefix, None


class ReadOnlyDataSet(unittest.TestCase):
    def setUp(self):
        self.prefix, reason = as_unprivileged()
        if self.prefix is None:
            self.skipTest(reason)
        self.holder = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.holder.name, "data")
        os.mkdir(self.dir)
        os.chmod(self.holder.name, 0o755)
        for args, stdin in ((["init"], None), (["add", "Pump P-40"], b"Centrifugal.\n")):
            subprocess.run([binary("qrkdb"), "-d", self.dir, *args], input=stdin, check=True,
                           capture_output=True)
        for name in ("QRK.DBF", "QRK.DBT"):
            os.chmod(os.path.join(self.dir, name), 0o444)
        os.chmod(self.dir, 0o555)
        self.before = self.contents()

    def tearDown(self):
        os.chmod(self.dir, 0o755)
        self.holder.cleanup()

    def contents(self):
        files = {}
        for name in sorted(os.listdir(self.dir)):
            with open(os.path.join(self.dir, name), "rb") as f:
                files[name] = f.read()
        return files

    def test_qrkfind_finds_and_changes_nothing(self):
        with Pane(self.prefix + [binary("qrkfind"), "-d", self.dir]) as pane:
            pane.wait_for(MENU_END)
            screen = first_hit_then_leave(pane, "M", "Pump")
            self.assertIn("Pump P-40", screen)
            self.assertIn("Centrifugal.", screen)
            self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(self.contents(), self.before)

    def test_qrk_is_refused_with_the_cause(self):
        with Pane(self.prefix + [binary("qrk"), "-d", self.dir]) as pane:
            self.assertEqual(pane.wait_exit(), 1)
            lines = pane.lines()
            self.assertIn(" " * 24 + " ERROR WITH FILE QRK.DBF.", lines)
            self.assertIn(" " * 33 + " Error #  5.", lines)
            # The files may be read: the panel sends the user to qrkfind, and says where it
            # looked for them.
            self.assertIn(" " * 29 + "access denied - read-only: qrkfind reads it", lines)
            self.assertIn(" " * 29 + "Data directory: " + os.path.realpath(self.dir), lines)
        self.assertEqual(self.contents(), self.before)


if __name__ == "__main__":
    unittest.main()
