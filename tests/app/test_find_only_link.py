"""qrkfind's read-only promise is kept by its link: the same link with a write in it fails.
A probe linked as qrkfind is (qrk_read_only_program in app/CMakeLists.txt) links while it
only reads, and fails to link once it makes the writing file system or makes a write
call of its own; the error names what is missing."""

import os
import subprocess
import unittest


def build(target):
    return subprocess.run(["cmake", "--build", os.environ["QRK_BUILD"], "--target", target],
                          capture_output=True, text=True)


class FindOnlyLink(unittest.TestCase):
    def test_a_reading_probe_links(self):
        done = build("find_write_probe_none")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_a_write_fails_the_link(self):
        cases = [("find_write_probe_file_system", "PosixFileSystem"),
                 ("find_write_probe_system_call", "__wrap_pwrite")]
        for target, missing in cases:
            with self.subTest(target):
                done = build(target)
                out = done.stdout + done.stderr
                self.assertNotEqual(done.returncode, 0, out)
                self.assertIn("undefined reference", out)
                self.assertIn(missing, out)


if __name__ == "__main__":
    unittest.main()
