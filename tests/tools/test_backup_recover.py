#!/usr/bin/python3
"""qrkdb backup and recover as a user runs them. backup: the copy, its report and what it
refuses to write over. recover: a table of damaged data sets, each recovered into a new one
that passes qrkdb check and holds every record that an independent reader (dbfread) reads
from the damaged files, which stay as they were. The program is named by the QRKDB
environment variable (ctest sets it)."""

import collections
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import dbfread
from dbfread.field_parser import FieldParser

from pending_save import leave_pending_save

QRKDB = os.path.abspath(os.environ.get("QRKDB", "qrkdb"))
HEADER = 97
RECORD = 83
MEMO_FIELD = 73


def qrkdb(*args, check=None, timeout=60):
    env = {k: v for k, v in os.environ.items() if k != "QRK_DATA"}
    result = subprocess.run([QRKDB, *args], capture_output=True, env=env, timeout=timeout,
                            stdin=subprocess.DEVNULL)
    if check is not None and result.returncode != check:
        raise AssertionError("qrkdb %s: exit %d, expected %d\n%s%s" % (
            " ".join(args), result.returncode, check, result.stdout.decode(errors="replace"),
            result.stderr.decode(errors="replace")))
    return result


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def files_of(directory):
    """Each name of the directory with its bytes, or where the link points."""
    names = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        names[name] = "-> " + os.readlink(path) if os.path.islink(path) else read_file(path)
    return names


def exported(directory):
    """The records as qrkdb export gives them: (model, description, marked)."""
    out = qrkdb("-d", directory, "export", "--format", "json", check=0).stdout
    return [(r["model"], r["memo"], r["deleted"]) for r in json.loads(out)]


class Tolerant(FieldParser):
    """dbfread's parser, but a MEMOFLD that is no number reads as no description instead
    of ending the whole read."""

    def _parse_memo_index(self, data):
        try:
            return super()._parse_memo_index(data)
        except ValueError:
            return 0


def peer_records(directory):
    """What dbfread reads of a data set: (model, description, marked) of each record it
    yields, live and marked, the description as far as qrk can hold it (up to a zero byte,
    at most 4095 bytes), an unreadable one empty."""
    path = os.path.join(directory, "QRK.DBF")
    if not os.path.exists(os.path.join(directory, "QRK.DBT")):
        return []  # dbfread opens no table without its memo file
    table = dbfread.DBF(path, encoding="cp437", parserclass=Tolerant)
    records = []
    for marked, rows in ((False, table), (True, table.deleted)):
        for row in rows:
            memo = (row["MEMOFLD"] or "").split("\0")[0]
            memo = memo.encode("cp437")[:4095].decode("cp437")
            records.append((row["MODEL"].rstrip(" \0"), memo, marked))
    return records


class Directories(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qrkdb-copy-")
        self.data = os.path.join(self.root, "data")
        self.into = os.path.join(self.root, "into")
        os.mkdir(self.data)
        os.mkdir(self.into)
        qrkdb("-d", self.data, "init", check=0)
        qrkdb("-d", self.data, "fill", "12", "300", check=0)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_on(self, *args, check=None, timeout=60):
        return qrkdb("-d", self.data, *args, check=check, timeout=timeout)


class Backup(Directories):
    def test_the_copy_is_the_data_set(self):
        result = self.run_on("backup", self.into, check=0)
        self.assertEqual(result.stdout.decode(), "Backed up 12 records into %s.\n" % self.into)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(sorted(os.listdir(self.into)), ["QRK.DBF", "QRK.DBT"])
        self.assertEqual(read_file(os.path.join(self.into, "QRK.DBT")),
                         read_file(os.path.join(self.data, "QRK.DBT")))
        self.assertEqual(exported(self.into), exported(self.data))
        qrkdb("-d", self.into, "check", check=0)
        # Asked to, it replaces a data set: then its copy is of the data set as it is now.
        self.run_on("add", "Added later", check=0)
        self.run_on("backup", "--force", self.into, check=0)
        self.assertEqual(exported(self.into), exported(self.data))

    def test_what_is_refused(self):
        into = self.into
        outside = os.path.join(self.root, "outside")
        with open(outside, "wb") as f:
            f.write(b"the user's own file")

        def there(name, data=b"was there"):
            with open(os.path.join(into, name), "wb") as f:
                f.write(data)

        def link(name):
            os.symlink(outside, os.path.join(into, name))

        cases = [
            # what is put there, the arguments, the message
            (lambda: there("QRK.DBF"), ["backup", into],
             "qrkdb: cannot back up into %s: %s/QRK.DBF already exists; --force replaces the data"
             " set there; nothing was written to %s\n" % (into, into, into)),
            (lambda: link("QRK.DBT"), ["backup", "--force", into],
             "qrkdb: cannot replace %s/QRK.DBT: a symbolic link (Error #102); nothing is written"
             " through it; nothing was written to %s\n" % (into, into)),
            (lambda: there("QRK.DBF.part"), ["recover", into],
             "qrkdb: cannot recover into %s: %s/QRK.DBF.part is left by a backup or recovery that"
             " was cut off (or one running now): remove it, or give --force; nothing was"
             " written to %s\n" % (into, into, into)),
            (lambda: there("Temp.DBF", b""), ["backup", "--force", into],
             "qrkdb: cannot back up into %s: a pack there was cut off and is not finished"
             " (%s/Temp.DBF is there), and qrk would finish it over the new files: start qrk"
             " there first, or remove %s/Temp.DBF; nothing was written to %s\n"
             % (into, into, into, into)),
            (lambda: None, ["backup", "--force", self.data],
             "qrkdb: cannot back up into %s: %s/QRK.DBF is a file of the data set itself; nothing"
             " was written to %s\n" % (self.data, self.data, self.data)),
        ]
        for put, args, message in cases:
            with self.subTest(args=args, message=message):
                shutil.rmtree(into)
                os.mkdir(into)
                put()
                before = files_of(into)
                data = files_of(self.data)
                result = self.run_on(*args, check=1)
                self.assertEqual(result.stderr.decode(), message)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(files_of(into), before)
                self.assertEqual(files_of(self.data), data)
                self.assertEqual(read_file(outside), b"the user's own file")

    def test_usage_and_the_data_set_refused(self):
        none = os.path.join(self.root, "none")
        cases = [
            (["backup"], 2, "qrkdb: backup needs the directory to write the data set into\n"
                            "see qrkdb --help\n"),
            (["recover", self.into, "x"], 2, "qrkdb: recover: unexpected argument 'x'\n"
                                             "see qrkdb --help\n"),
            (["backup", "--fast", self.into], 2, "qrkdb: backup: unknown option '--fast'\n"
                                                 "see qrkdb --help\n"),
            (["backup", none], 1, "qrkdb: cannot back up into %s: no such directory; make it"
                                  " first\n" % none),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = self.run_on(*args, check=status)
                self.assertEqual(result.stderr.decode(), message)
        # A damaged data set is not copied: check names the fault, recover saves the rest.
        with open(os.path.join(self.data, "QRK.DBF"), "r+b") as f:
            f.truncate(HEADER + 5 * RECORD)
        result = self.run_on("backup", self.into, check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: cannot open %s/QRK.DBF: not a QRK table (Error #501); qrkdb check"
                         " names the fault, qrkdb recover saves what the files still hold; nothing"
                         " was written to %s\n" % (self.data, self.into))
        # Nor one whose pack was cut off after its commit.
        open(os.path.join(self.data, "Temp.DBF"), "w").close()
        for command in ("backup", "recover"):
            result = self.run_on(command, self.into, check=1)
            self.assertEqual(result.stderr.decode(),
                             "qrkdb: a pack was cut off and is not finished (%s/Temp.DBF is there):"
                             " start qrk to finish it; qrkdb check tells more; nothing was written"
                             " to %s\n" % (self.data, self.into))
        self.assertEqual(os.listdir(self.into), [])


    def test_a_save_a_power_cut_left_is_not_copied_and_recover_reports_it(self):
        leave_pending_save(self.data, 12, "Saved across a sector")
        result = self.run_on("backup", self.into, check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: a save was cut off by a power loss and is not finished"
                         " (%s/QRK.JNL): start qrk or run qrkdb check --repair to finish it;"
                         " nothing was written to %s\n" % (self.data, self.into))
        self.assertEqual(os.listdir(self.into), [])
        # recover never changes the files it reads: it copies them as they are and says so.
        result = self.run_on("recover", self.into, check=1)
        self.assertIn("QRK.JNL: a save a power cut left unfinished is not in the recovered data"
                      " set (the files are read as they are); qrk or qrkdb check --repair"
                      " finishes it in the data set", result.stdout.decode() + result.stderr.decode())
        qrkdb("-d", self.into, "check", check=0)
        # Finished, the data set is copied as it is.
        self.run_on("check", "--repair", check=0)
        self.run_on("backup", "--force", self.into, check=0)
        self.assertEqual(exported(self.into), exported(self.data))
        self.assertEqual(exported(self.into)[11][0], "Saved across a sector")


def put(data, offset, value):
    return data[:offset] + value + data[offset + len(value):]


def record_at(n):
    return HEADER + (n - 1) * RECORD


def block_of(table, n):
    return int(table[record_at(n) + MEMO_FIELD:record_at(n) + RECORD])


def without(records, *numbers):
    return [r for i, r in enumerate(records, 1) if i not in numbers]


def emptied(records, *numbers):
    return [(m, "" if i in numbers else d, k) for i, (m, d, k) in enumerate(records, 1)]


class Recover(Directories):
    """Each damaged set: how it is damaged (a change of the table's and the memo file's
    bytes), the lines recover must print, its exit status and what the new data set must
    hold (from the records of the sound set)."""

    def damage(self, table=None, memo=None):
        """Writes the files: their bytes, or by a function of the path; None removes one."""
        for name, data in (("QRK.DBF", table), ("QRK.DBT", memo)):
            path = os.path.join(self.data, name)
            if data is None:
                os.remove(path)
            elif callable(data):
                data(path)
            else:
                with open(path, "wb") as f:
                    f.write(data)

    def test_a_table_of_damaged_sets(self):
        table = read_file(os.path.join(self.data, "QRK.DBF"))
        memo = read_file(os.path.join(self.data, "QRK.DBT"))
        sound = exported(self.data)
        b3, b12 = block_of(table, 3), block_of(table, 12)
        last_memo_end = len(memo) - 1  # the end byte of record 12's description
        count = lambda n: put(table, 4, struct.pack("<I", n))
        hole = RECORD * (2**30 // RECORD)  # whole records of zero bytes, never written

        def sparse(path):
            with open(path, "wb") as f:
                f.write(count(2**31 - 1)[:-1])
                f.truncate(len(table) - 1 + hole)
                f.seek(0, os.SEEK_END)
                f.write(b"\x1a")

        header_length = lambda n: put(table, 8, struct.pack("<H", n))
        memo_field = lambda n, text: put(table, record_at(n) + MEMO_FIELD, text.rjust(10))
        cases = [
            ("a table cut by 40 bytes", table[:-40], memo,
             ["record 12: cut off by the end of QRK.DBF after 44 of its 83 bytes: kept with its"
              " model as far as it goes and an empty description"], 1, emptied(sound, 12)),
            ("a table cut by a record and its end byte", table[:-84], memo,
             ["record 12: not in QRK.DBF: its records end before the header's count of 12"],
             1, without(sound, 12)),
            ("a count too high", count(15), memo,
             ["records 13 to 15: not in QRK.DBF: its records end before the header's count of"
              " 15"], 1, sound),
            ("a count too low", count(9), memo,
             ["records 10 to 12: after the last record the header counts (9): kept"], 0, sound),
            ("a header length too high", header_length(98), memo,
             ["QRK.DBF: header length 98, but the records begin at byte 97, where the field"
              " descriptors end: they are read from there"], 0, sound),
            ("a header length too low", header_length(96), memo,
             ["QRK.DBF: header length 96, but the records begin at byte 97, where the field"
              " descriptors end: they are read from there"], 0, sound),
            ("a memo block past the end", memo_field(5, b"99999"), memo,
             ["record 5: its description's block 99999 is past the end of QRK.DBT: kept with an"
              " empty description"], 1, emptied(sound, 5)),
            ("two records naming one block", memo_field(7, b"%d" % b3), memo,
             ["records 3 and 7: both name the description at block %d: each keeps a copy,"
              " though one of them had another description, which is lost" % b3], 1,
             [(m, sound[2][1] if i == 7 else d, k) for i, (m, d, k) in enumerate(sound, 1)]),
            ("a memo without its end byte", table, memo[:last_memo_end],
             ["record 12: its description has no end byte: kept as far as QRK.DBT goes (300"
              " bytes)"], 1, sound),
            ("a memo running into the next", table,
             put(memo, (b3 * 512) + 300, b"x"),
             ["record 3: its description holds a zero byte after 301 bytes, where qrk ends a text:"
              " kept up to it",
              "records 3 and 4: their descriptions share blocks (%d-%d and %d-%d): each keeps its"
              " text as read, though one of them runs into the other's"
              % (b3, b3 + 1, b3 + 1, b3 + 1)], 1,
             [(m, d + "x" if i == 3 else d, k) for i, (m, d, k) in enumerate(sound, 1)]),
            ("garbage in MEMOFLD, beside a record marked for removal",
             put(memo_field(6, b"GARBAGE!!!"), record_at(8), b"*"), memo,
             ["record 6: MEMOFLD 'GARBAGE!!!' is not a block number: kept with an empty"
              " description"], 1,
             [(m, d, i == 8) for i, (m, d, k) in enumerate(emptied(sound, 6), 1)]),
            ("a deletion flag of neither kind", put(table, record_at(2), b"X"), memo,
             ["record 2: deletion flag 0x58 is neither blank nor '*': kept as a live record"], 1,
             sound),
            ("records zeroed", put(table, record_at(10), bytes(3 * RECORD)), memo,
             ["records 10 to 12: all zero bytes, as a file made longer than its records holds"
              " them: no record was written there; left out"], 1, without(sound, 10, 11, 12)),
            ("no memo file", table, None,
             ["records 1 to 12: its description is lost: QRK.DBT cannot be opened (no such file,"
              " Error #2): kept with an empty description"], 1,
             emptied(sound, *range(1, 13))),
            ("a sparse table claiming the most records", sparse, memo,
             ["records 13 to %d: all zero bytes, as a file made longer than its records holds"
              " them: no record was written there; left out" % (12 + hole // RECORD),
              "records %d to 2147483647: not in QRK.DBF: its records end before the header's"
              " count of 2147483647" % (13 + hole // RECORD)], 1, sound),
        ]
        for what, damaged_table, damaged_memo, lines, status, holds in cases:
            with self.subTest(what):
                self.damage(damaged_table, damaged_memo)
                self.assertNotEqual(self.run_on("check").returncode, 0)
                peer = peer_records(self.data)
                before = files_of(self.data)
                shutil.rmtree(self.into)
                os.mkdir(self.into)
                result = self.run_on("recover", self.into, check=status)
                said = result.stdout.decode().splitlines()
                self.assertEqual(said[:-1], lines)
                self.assertEqual(said[-1], "Recovered %d records into %s; %s" % (
                    len(holds), self.into, "nothing was lost." if status == 0 else
                    "what could not be saved whole is listed above."))
                self.assertEqual(files_of(self.data), before)
                qrkdb("-d", self.into, "check", check=0)
                recovered = exported(self.into)
                self.assertEqual(recovered, holds)
                missing = collections.Counter(peer) - collections.Counter(peer_records(self.into))
                self.assertEqual(missing, collections.Counter(), "dbfread reads more")
                self.damage(table, memo)

    def test_what_is_not_recovered(self):
        with open(os.path.join(self.data, "QRK.DBF"), "r+b") as f:
            f.seek(32)
            f.write(b"NAME\0")
        result = self.run_on("recover", self.into, check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: cannot recover %s/QRK.DBF: its header does not name qrk's fields"
                         " (MODEL C 72 and MEMOFLD M 10, then 0x0D), so its records cannot be told;"
                         " qrkdb check names the fault; nothing was written to %s\n"
                         % (self.data, self.into))
        self.assertEqual(os.listdir(self.into), [])


if __name__ == "__main__":
    unittest.main()
