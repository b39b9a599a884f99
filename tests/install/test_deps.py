"""scripts/install-deps.sh: check mode on every group, and every group's list against what
its builds and tests run. On this machine each tool a group uses that is installed must
come from a package of that group's list (or one a listed package depends on): a package
missing from a list shows here, where a machine that had it anyway would not notice. Check
mode names exactly the packages of a group that are not installed, and fails then."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.environ["QRK_SOURCE"], "scripts", "install-deps.sh")
GROUPS = ("build", "test", "lint", "bench", "all")

# What each group's builds and tests run or include: programs found on PATH, and files.
BUILD = ("cmake", "make", "g++", "strip", "/usr/include/curses.h")
TOOLS = {
    "build": BUILD,
    "test": BUILD + ("clang", "tmux", "python3", "nm", "c++filt", "dbview", "man", "lexgrog",
                     "strace", "taskset",
                     "groff", "/usr/include/gtest/gtest.h",
                     "/usr/lib/python3/dist-packages/dbfread/__init__.py",
                     "/usr/lib/python3/dist-packages/dbf/__init__.py"),
    "lint": ("cmake", "make", "clang", "clang-format", "clang-tidy", "python3",
             "/usr/include/curses.h"),
    "bench": BUILD + ("sqlite3", "/usr/include/benchmark/benchmark.h"),
}
TOOLS["all"] = tuple(sorted({t for group in ("test", "lint", "bench") for t in TOOLS[group]}))


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120)


def listed(group):
    done = run(SCRIPT, "--list", group)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def is_installed(package):
    done = run("dpkg-query", "-W", "-f=${Status}", package)
    return done.returncode == 0 and "install ok installed" in done.stdout


def owners(path):
    """The packages a file belongs to, by the path as given (a link belongs to the package
    that made the link)."""
    done = run("dpkg-query", "-S", path)
    if done.returncode != 0:
        return set()
    return {part.strip().split(":")[0] for part in done.stdout.split(":", 1)[0].split(",")}


def depends(package):
    """The packages package depends on directly (any alternative)."""
    done = run("dpkg-query", "-W", "-f=${Depends},${Pre-Depends}", package)
    names = set()
    for clause in done.stdout.replace("|", ",").split(","):
        name = clause.strip().split(" ")[0].split(":")[0]
        if name:
            names.add(name)
    return names


@unittest.skipUnless(shutil.which("dpkg-query"), "not a Debian system: the lists do not apply")
class DependencyLists(unittest.TestCase):
    def test_check_mode_names_exactly_what_is_missing(self):
        for group in GROUPS:
            with self.subTest(group=group):
                missing = sorted({p for p in listed(group) if not is_installed(p)})
                done = run(SCRIPT, "--check", group)
                if not missing:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    continue
                self.assertEqual(done.returncode, 1)
                first = done.stderr.splitlines()[0]
                self.assertEqual(sorted(first.split(": ", 1)[1].split()), missing)

    def test_every_tool_comes_from_a_listed_package(self):
        for group in GROUPS:
            packages = set(listed(group))
            reach = packages | {d for p in packages for d in depends(p)}
            for tool in TOOLS[group]:
                path = tool if tool.startswith("/") else shutil.which(tool, path="/usr/bin:/bin")
                if path is None or not os.path.exists(path):
                    continue  # not on this machine: its group's check names what is missing
                with self.subTest(group=group, tool=tool):
                    found = owners(path) or owners(os.path.realpath(path))
                    self.assertTrue(found, f"{path} belongs to no package")
                    self.assertTrue(found & reach,
                                    f"{tool} ({path}) comes from {sorted(found)}, which the "
                                    f"{group} list does not bring")

    def test_unknown_group_is_refused(self):
        done = run(SCRIPT, "--check", "nonsense")
        self.assertEqual(done.returncode, 2)
        self.assertIn("unknown group 'nonsense'", done.stderr)


class Installing(unittest.TestCase):
    """The install mode's ways on a machine where make is missing, played with stand-ins for
    dpkg-query, id, sudo and apt-get on a PATH of their own."""

    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.holder.name, "bin")
        os.mkdir(self.bin)
        self.calls = os.path.join(self.holder.name, "calls")
        for tool in ("bash", "grep", "sort", "cut", "env", "cat"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        # Every package is installed but make.
        self.stand_in("dpkg-query", '[ "$3" = make ] && exit 1; echo "install ok installed"')

    def tearDown(self):
        self.holder.cleanup()

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/bin/bash\necho \"%s $*\" >> '%s'\n%s\n" % (name, self.calls, body))
        os.chmod(path, 0o755)

    def install(self):
        done = subprocess.run(["bash", SCRIPT, "build"], env={"PATH": self.bin},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls) as f:
                calls = f.read().splitlines()
        return done, [c for c in calls if not c.startswith("dpkg-query")]

    def test_as_root_apt_get_installs_without_a_question(self):
        self.stand_in("id", "echo 0")
        self.stand_in("apt-get", "exit 0")
        done, calls = self.install()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(calls, ["id -u", "apt-get install -y --no-install-recommends make"])

    def test_through_sudo_that_may_not_ask_without_a_terminal(self):
        self.stand_in("id", "echo 1000")
        self.stand_in("sudo", '[ "$1" = -n ] && shift; "$@"')
        self.stand_in("apt-get", "exit 0")
        done, calls = self.install()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(calls, ["id -u",
                                 "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y "
                                 "--no-install-recommends make",
                                 "apt-get install -y --no-install-recommends make"])

    def test_without_root_or_sudo_it_names_the_packages_and_stops(self):
        self.stand_in("id", "echo 1000")
        for sudo in (None, "exit 1"):  # no sudo at all; a sudo that refuses
            with self.subTest(sudo=sudo):
                if sudo is not None:
                    self.stand_in("sudo", sudo)
                done, calls = self.install()
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.splitlines()[:2],
                                 ["Missing Debian package(s): make",
                                  "Install them as root with: apt-get install make"])

if __name__ == "__main__":
    unittest.main()
