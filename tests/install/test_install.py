"""make install and make uninstall, and cmake --install with the uninstall target, into
staging directories: the three programs and their manual pages land where they belong and
nothing else does, uninstall takes away exactly those files, and each page renders with
man without a warning. make run on the same build: it says when it builds, and runs the
program where make was typed, on the data directory it names.

Everything is written below one temporary directory: the release build that the targets
make first (BUILD points there, made once for all the tests), every DESTDIR and the data
set of make run."""

import filecmp
import os
import shutil
import stat
import subprocess
import tempfile
import sys
import unittest

SOURCE = os.environ["QRK_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
PROGRAMS = ("qrk", "qrkfind", "qrkdb")
PAGES = tuple(f"{program}.1" for program in PROGRAMS)

# The sections each page must have: the common ones, and those of the screen programs.
COMMON_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SHARING WITH OTHER USERS",
                   "FILES", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "SEE ALSO")
SCREEN_SECTIONS = ("THE DATA DIRECTORY", "THE MAIN MENU", "THE ONE-LINE FIELDS")
SECTIONS = {
    "qrk.1": COMMON_SECTIONS + SCREEN_SECTIONS + ("THE MEMO EDITOR",),
    "qrkfind.1": COMMON_SECTIONS + SCREEN_SECTIONS,
    "qrkdb.1": COMMON_SECTIONS + ("COMMANDS",),
}
# The first form in each synopsis, as rendered (a form may wrap).
SYNOPSIS = {
    "qrk.1": "qrk [-d DIR | --data DIR | --data=DIR] [-h | --help] [-V | --version]",
    "qrkfind.1": "qrkfind [-d DIR | --data DIR | --data=DIR] [-h | --help] [-V | --version]",
    "qrkdb.1": "qrkdb [-d DIR | --data DIR | --data=DIR] COMMAND [ARGUMENTS]",
}
# Files another package keeps in the same directories; uninstall must leave them.
FOREIGN = ("bin/qrk-backup", "bin/qrkdb.old", "share/man/man1/other.1")


def clean_env(**extra):
    """The environment without a make of the caller (its job server and flags) and without
    an install location of the caller."""
    drop = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "DESTDIR", "PREFIX"}
    env = {k: v for k, v in os.environ.items() if k not in drop}
    env.update(extra)
    return env


def files_below(root):
    """Every file (links included) below root, as paths relative to it."""
    found = set()
    for top, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    return found


def installed(prefix):
    """The files an install puts below prefix, relative to DESTDIR."""
    root = prefix.strip("/")
    return ({f"{root}/bin/{p}" for p in PROGRAMS} |
            {f"{root}/share/man/man1/{p}" for p in PAGES})


# The release build all tests share, and what its first quiet build said.
SHARED = {}


def make_quiet_build():
    argv = [shutil.which("make"), "--no-print-directory", "-C", SOURCE, "quiet-build",
            f"BUILD={SHARED['build']}", "JOBS=2"]
    done = subprocess.run(argv, env=clean_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=540)
    assert done.returncode == 0, done.stdout
    return done.stdout


def setUpModule():
    SHARED["holder"] = tempfile.TemporaryDirectory()
    SHARED["build"] = os.path.join(SHARED["holder"].name, "build")
    SHARED["first"] = make_quiet_build()


def tearDownModule():
    SHARED["holder"].cleanup()


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.tmp_holder = tempfile.TemporaryDirectory()
        self.tmp = self.tmp_holder.name
        self.build = SHARED["build"]
        self.release = os.path.join(self.build, "release")

    def tearDown(self):
        self.tmp_holder.cleanup()

    def run_step(self, argv, stage):
        done = subprocess.run(argv, env=clean_env(DESTDIR=stage), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=540)
        self.assertEqual(done.returncode, 0, f"{' '.join(argv)} failed:\n{done.stdout}")

    def make(self, target, stage, prefix):
        argv = [shutil.which("make"), "-C", SOURCE, target, f"BUILD={self.build}", "JOBS=2",
                f"DESTDIR={stage}"]
        if prefix is not None:
            argv.append(f"PREFIX={prefix}")
        self.run_step(argv, stage)

    def check_installed(self, stage, prefix, stripped):
        self.assertEqual(files_below(stage), installed(prefix))
        root = os.path.join(stage, prefix.strip("/"))
        for program in PROGRAMS:
            path = os.path.join(root, "bin", program)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755, path)
            built = os.path.join(self.release, "bin", program)
            if stripped:
                # The release build without its symbols, as strip makes it.
                built = os.path.join(self.tmp, program + ".stripped")
                subprocess.run(["strip", "-o", built, os.path.join(self.release, "bin", program)],
                               check=True)
                symbols = subprocess.run(["nm", path], capture_output=True, text=True)
                self.assertIn("no symbols", symbols.stderr, f"{path} keeps its symbols")
            self.assertTrue(filecmp.cmp(path, built, shallow=False),
                            f"{path} is not the release build{' stripped' if stripped else ''}")
            version = subprocess.run([path, "-V"], capture_output=True, text=True, timeout=30)
            self.assertEqual(version.returncode, 0, path)
        for page in PAGES:
            path = os.path.join(root, "share", "man", "man1", page)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o644, path)
            self.assertTrue(filecmp.cmp(path, os.path.join(SOURCE, "man", page),
                                        shallow=False), f"{path} is not man/{page}")

    def plant_foreign(self, stage, prefix):
        for name in FOREIGN:
            with open(os.path.join(stage, prefix.strip("/"), name), "w") as f:
                f.write("not ours\n")
        return {f"{prefix.strip('/')}/{name}" for name in FOREIGN}

    def test_install_then_uninstall(self):
        # (what, install, uninstall, the prefix the files land in, the programs stripped).
        # make install strips the programs; cmake --install installs them as built.
        cases = (
            ("make, PREFIX by default",
             lambda stage: self.make("install", stage, None),
             lambda stage: self.make("uninstall", stage, None), "/usr/local", True),
            ("make, PREFIX given",
             lambda stage: self.make("install", stage, "/opt/qrk"),
             lambda stage: self.make("uninstall", stage, "/opt/qrk"), "/opt/qrk", True),
            ("cmake --install and the uninstall target",
             lambda stage: self.run_step(["cmake", "--install", self.release], stage),
             lambda stage: self.run_step(["cmake", "--build", self.release, "--target",
                                          "uninstall"], stage), "/usr/local", False),
        )
        for n, (what, install, uninstall, prefix, stripped) in enumerate(cases):
            with self.subTest(what):
                stage = os.path.join(self.tmp, f"stage{n}")
                install(stage)
                self.check_installed(stage, prefix, stripped)
                foreign = self.plant_foreign(stage, prefix)
                uninstall(stage)
                self.assertEqual(files_below(stage), foreign)
                # Once more, with nothing left to remove.
                uninstall(stage)
                self.assertEqual(files_below(stage), foreign)


class MakeRunTest(unittest.TestCase):
    def test_the_quiet_build_says_when_it_builds(self):
        release = os.path.join(SHARED["build"], "release")
        self.assertEqual(SHARED["first"], f"Building the programs in {release}...\n")
        self.assertEqual(make_quiet_build(), "", "nothing to build, nothing said")
        os.remove(os.path.join(release, "bin", "qrkdb"))
        self.assertEqual(make_quiet_build(), f"Building the programs in {release}...\n")
        self.assertTrue(os.path.exists(os.path.join(release, "bin", "qrkdb")))

    def test_run_starts_qrk_where_make_was_typed(self):
        # The data set is made in DATA on the first run; a name typed for an import is
        # taken from where make was typed (the source tree here), not from DATA.
        from tmux_harness import MENU_END, Pane
        with tempfile.TemporaryDirectory() as data_parent:
            data = os.path.join(data_parent, "data")
            argv = [shutil.which("make"), "-C", SOURCE, "run", f"BUILD={SHARED['build']}",
                    f"DATA={data}"]
            # No job server or flags of the make that runs the tests reach this one.
            with Pane(argv, env={"MAKEFLAGS": "", "MFLAGS": "", "MAKELEVEL": ""}) as pane:
                pane.wait_for(MENU_END, timeout=60)
                self.assertTrue(os.path.exists(os.path.join(data, "QRK.DBF")))
                pane.send_text("2")
                pane.wait_for("Model:")
                pane.send_text("probe")
                pane.send_keys("Enter")
                pane.wait_for("Memo Input Method")
                pane.send_text("I")
                pane.wait_for("NAME OF FILE:")
                pane.send_text("no-such-probe.txt")
                pane.send_keys("Enter")
                tried = os.path.join(SOURCE, "no-such-probe.txt")
                if len(tried) > 64:  # the row shows the end of a long path
                    tried = "..." + tried[-61:]
                pane.wait_for("FILE NOT FOUND: " + tried)
                pane.send_keys("Escape")
                pane.wait_for(MENU_END)
                pane.send_keys("Escape")
                self.assertEqual(pane.wait_exit(timeout=30), 0)


class ManualPageTest(unittest.TestCase):
    def render(self, page, locale):
        env = clean_env(MANWIDTH="80", LC_ALL=locale, MANPAGER="cat", PAGER="cat")
        env.pop("MANOPT", None)
        return subprocess.run(["man", "--warnings=w", "-l", os.path.join(SOURCE, "man", page)],
                              env=env, capture_output=True, text=True, timeout=60)

    def test_pages_render_without_warnings(self):
        for page in PAGES:
            for locale in ("C.UTF-8", "C"):
                with self.subTest(page=page, locale=locale):
                    done = self.render(page, locale)
                    self.assertEqual(done.stderr, "")
                    self.assertEqual(done.returncode, 0)
                    lines = done.stdout.splitlines()
                    too_wide = [line for line in lines if len(line) > 80]
                    self.assertEqual(too_wide, [])
                    headings = [line for line in lines if line and not line[0].isspace()]
                    for section in SECTIONS[page]:
                        self.assertIn(section, headings)
                    start = lines.index("SYNOPSIS") + 1
                    synopsis = lines[start:lines.index("", start)]
                    self.assertEqual(" ".join(" ".join(synopsis).split()), SYNOPSIS[page])

    def test_name_lines_parse(self):
        # whatis and apropos find a page only through its NAME line.
        for page in PAGES:
            with self.subTest(page=page):
                done = subprocess.run(["lexgrog", os.path.join(SOURCE, "man", page)],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn(f'"{page[:-2]} - ', done.stdout)


if __name__ == "__main__":
    unittest.main()
