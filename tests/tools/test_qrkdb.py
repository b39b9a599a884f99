#!/usr/bin/python3
"""The qrkdb program as a user drives it: its options and the data directory, numbers,
UTF-8 in and out of code page 437, export (read back with Python's csv and json modules),
import (a round trip into a new data set; a file with one bad row appends nothing), find
with each of its options, and the refusals that leave the files as they were. The program
is named by the QRKDB environment variable (ctest sets it)."""

import csv
import io
import json
import os
import pty
import pwd
import random
import signal
import struct
import shutil
import subprocess
import tempfile
import time
import unittest

from pending_save import leave_entry, leave_pending_save

QRKDB = os.path.abspath(os.environ.get("QRKDB", "qrkdb"))
USAGE = b"usage: qrkdb [-d DIR | --data DIR | --data=DIR] COMMAND [ARGUMENTS]\n"
HINT = b"see qrkdb --help\n"


def qrkdb(*args, cwd, data=b"", env=None, check=None, timeout=None):
    """Runs qrkdb; check, when given, is the exit status it must end with."""
    full_env = {k: v for k, v in os.environ.items() if k != "QRK_DATA"}
    full_env.update(env or {})
    result = subprocess.run([QRKDB, *args], cwd=cwd, input=data, capture_output=True,
                            env=full_env, timeout=timeout)
    if check is not None and result.returncode != check:
        raise AssertionError("qrkdb %s: exit %d, expected %d\n%s%s" % (
            " ".join(args), result.returncode, check, result.stdout.decode(errors="replace"),
            result.stderr.decode(errors="replace")))
    return result


def table_bytes(fields, records=(), count=None):
    """A dBASE III table of the fields (name, type, length) holding the records (bytes
    without the deletion flag) and counting count of them (as many as there are by
    default)."""
    record_length = 1 + sum(length for _, _, length in fields)
    header_length = 32 + 32 * len(fields) + 1
    count = len(records) if count is None else count
    out = struct.pack("<BBBBIHH20x", 0x83, 126, 1, 1, count, header_length, record_length)
    for name, kind, length in fields:
        out += name.encode().ljust(11, b"\0") + kind.encode() + b"\0" * 4 + bytes([length])
        out += b"\0" * 15
    out += b"\r"
    for record in records:
        out += b" " + record
    return out + b"\x1a"


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def files_of(directory):
    return {name: read_file(os.path.join(directory, name)) for name in sorted(os.listdir(directory))}


class TempDirs(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qrkdb-")
        self.data = os.path.join(self.root, "data")
        self.cwd = os.path.join(self.root, "cwd")
        os.mkdir(self.data)
        os.mkdir(self.cwd)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_in_data(self, *args, data=b"", check=None, timeout=None):
        return qrkdb("-d", self.data, *args, cwd=self.cwd, data=data, check=check,
                     timeout=timeout)

    def init(self):
        self.run_in_data("init", check=0)

    def add(self, model, memo="", check=0):
        return self.run_in_data("add", model, data=memo.encode(), check=check)

    def raw_table(self):
        return read_file(os.path.join(self.data, "QRK.DBF"))

    def put_memo(self, number, stored):
        """Writes the bytes of record number's memo as another program may have: it takes
        no more blocks than the memo it replaces."""
        table = self.raw_table()
        block = int(table[97 + (number - 1) * 83 + 73:97 + number * 83])
        with open(os.path.join(self.data, "QRK.DBT"), "r+b") as f:
            f.seek(block * 512)
            f.write(stored + b"\x1a")

    def mark(self, number):
        """Marks record number for removal, as a remove cut off before its pack leaves it."""
        path = os.path.join(self.data, "QRK.DBF")
        with open(path, "r+b") as f:
            f.seek(97 + (number - 1) * 83)
            f.write(b"*")


class Options(TempDirs):
    def test_help_version_and_usage_errors(self):
        cases = [
            # args, env, exit, on stdout, on stderr
            (["-h"], {}, 0, USAGE, b""),
            (["--help"], {}, 0, USAGE, b""),
            (["-d", "/none/such", "--help"], {}, 0, USAGE, b""),
            (["-V"], {}, 0, b"qrkdb 1.32a\n", b""),
            (["--version"], {"QRK_DATA": "/none/such"}, 0, b"qrkdb 1.32a\n", b""),
            # A usage error is its line and the hint, not the whole usage.
            ([], {}, 2, b"", b"qrkdb: no command given\n" + HINT),
            (["-x"], {}, 2, b"", b"qrkdb: unknown option '-x'\n" + HINT),
            (["--dta", "x", "check"], {}, 2, b"", b"qrkdb: unknown option '--dta'\n" + HINT),
            (["-d"], {}, 2, b"", b"qrkdb: option '-d' needs a directory\n" + HINT),
            (["frobnicate"], {}, 2, b"", b"qrkdb: unknown command 'frobnicate'\n" + HINT),
            (["check", "extra"], {}, 2, b"",
             b"qrkdb: check takes no arguments but --repair\n" + HINT),
            (["check", "--repair", "--repair"], {}, 2, b"",
             b"qrkdb: check takes no arguments but --repair\n" + HINT),
            (["init", "-h"], {}, 2, b"", b"qrkdb: init takes no arguments\n" + HINT),
        ]
        for args, env, code, out, err in cases:
            with self.subTest(args=args):
                result = qrkdb(*args, cwd=self.cwd, env=env)
                self.assertEqual(result.returncode, code)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                self.assertEqual(result.stderr, err)
                if code == 0 and args[-1] in ("-h", "--help"):
                    self.assertTrue(result.stdout.endswith(b"current directory.\n"
                                                           b"Texts are read and written in UTF-8;"
                                                           b" the files keep code page 437.\n"))
        # None of them made or opened a data file anywhere.
        self.assertEqual(os.listdir(self.cwd), [])
        self.assertEqual(os.listdir(self.data), [])

    def test_numbers_are_whole_numbers(self):
        self.init()
        self.add("One", "first\n")
        for args in (["memo", "+1"], ["memo", " 1"], ["memo", "1x"], ["memo", "0"],
                     ["memo", "-1"], ["memo", "1.0"], ["memo", ""], ["memo", "1", "2"],
                     ["memo", "99999999999"], ["fill", "2.5"], ["fill", "+3"], ["fill", "1", "0"],
                     ["fill", "1", "4096"], ["fill"]):
            with self.subTest(args=args):
                result = self.run_in_data(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.endswith(HINT), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 2, result.stderr)
        self.assertEqual(self.run_in_data("memo", "1", check=0).stdout, b"first\n")
        self.assertEqual(self.run_in_data("memo", "--raw", "1", check=0).stdout, b"first\r\n")
        self.assertEqual(self.run_in_data("fill", "2", "4095", check=0).returncode, 0)
        self.assertEqual(len(self.run_in_data("dump", check=0).stdout.splitlines()), 3)


class DataDirectory(TempDirs):
    def test_option_variable_and_current_directory(self):
        other = os.path.join(self.root, "other")
        os.mkdir(other)
        qrkdb("init", cwd=self.cwd, env={"QRK_DATA": self.data}, check=0)
        qrkdb("--data=" + other, "init", cwd=self.cwd, env={"QRK_DATA": self.data}, check=0)
        qrkdb("add", "In the data directory", cwd=self.cwd, env={"QRK_DATA": self.data}, check=0)
        qrkdb("-d", "../other", "add", "In the other one", cwd=self.cwd, check=0)
        qrkdb("--data", other, "add", "Also there", cwd=self.cwd, check=0)
        self.assertEqual(os.listdir(self.cwd), [])
        dump = qrkdb("dump", cwd=self.data, check=0).stdout.decode()
        self.assertEqual([line.split("\t")[4] for line in dump.splitlines()],
                         ["In the data directory"])
        dump = qrkdb("dump", cwd=self.cwd, env={"QRK_DATA": other}, check=0).stdout.decode()
        self.assertEqual([line.split("\t")[4] for line in dump.splitlines()],
                         ["In the other one", "Also there"])
        # An empty QRK_DATA is no directory: the current one is used.
        qrkdb("check", cwd=self.data, env={"QRK_DATA": ""}, check=0)

    def test_a_directory_that_cannot_be_used_is_named(self):
        plain = os.path.join(self.root, "plain")
        open(plain, "w").close()
        missing = os.path.join(self.root, "missing dir")
        cases = [
            (["-d", missing], {}, "data directory '%s': no such directory" % missing),
            (["-d" + plain], {}, "data directory '%s': not a directory" % plain),
            ([], {"QRK_DATA": missing}, "data directory '%s': no such directory" % missing),
        ]
        for args, env, message in cases:
            for command in ("check", "init", "add"):
                with self.subTest(args=args, env=env, command=command):
                    result = qrkdb(*args, command, *(["M"] if command == "add" else []),
                                   cwd=self.cwd, env=env)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode(), "qrkdb: %s\n" % message)
                    self.assertEqual(result.stdout, b"")
        self.assertFalse(os.path.exists(missing))
        self.assertEqual(os.listdir(self.cwd), [])

    def test_import_file_is_taken_from_the_current_directory(self):
        self.init()
        os.mkdir(os.path.join(self.cwd, "in"))
        with open(os.path.join(self.cwd, "in", "rows.csv"), "w") as f:
            f.write("model,memo\nFrom the current directory,its memo\n")
        self.assertEqual(self.run_in_data("import", "in/rows.csv", check=0).stdout,
                         b"Appended 1 record.\n")
        missing = self.run_in_data("import", "rows.csv", check=1)
        self.assertEqual(missing.stderr, b"qrkdb: cannot read rows.csv: no such file (Error #2);"
                                         b" nothing was appended\n")
        fifo = os.path.join(self.cwd, "fifo")
        os.mkfifo(fifo)
        refused = self.run_in_data("import", "fifo", check=1)
        self.assertEqual(refused.stderr, b"qrkdb: cannot read fifo: not a plain file (Error #5);"
                                         b" nothing was appended\n")


class Utf8(TempDirs):
    def setUp(self):
        super().setUp()
        self.init()

    def test_add_converts_to_code_page_437_and_back(self):
        self.assertEqual(self.add("CLI Model ü", "a\nb\n").stdout, b"1\n")
        self.add("Größe ½ ╔═╗", "Fläche: 3 m²\r\nTab\there\n\nµ Ω ≥ 2\n")
        self.add("Empty", "")
        table = self.raw_table()
        self.assertEqual(table[97 + 1:97 + 12], b"CLI Model \x81")
        self.assertEqual(table[97 + 83 + 1:97 + 83 + 12], b"Gr\x94\xe1e \xab \xc9\xcd\xbb")
        self.assertEqual(self.run_in_data("memo", "1", "--raw", check=0).stdout, b"a\r\nb\r\n")
        self.assertEqual(self.run_in_data("memo", "2", "--raw", check=0).stdout,
                         b"Fl\x84che: 3 m\xfd\r\nTab\there\r\n\r\n\xe6 \xea \xf2 2\r\n")
        self.assertEqual(self.run_in_data("memo", "1", check=0).stdout, b"a\nb\n")
        self.assertEqual(self.run_in_data("memo", "2", check=0).stdout.decode(),
                         "Fläche: 3 m²\nTab\there\n\nµ Ω ≥ 2\n")
        self.assertEqual(self.run_in_data("memo", "3", check=0).stdout, b"")
        dump = self.run_in_data("dump", check=0).stdout.decode()
        self.assertEqual(dump.splitlines(), [
            "1\t \t         1\t6\tCLI Model ü",
            "2\t \t         2\t35\tGröße ½ ╔═╗",
            "3\t \t         3\t0\tEmpty",
        ])
        self.assertEqual(self.run_in_data("check", check=0).stdout,
                         b"QRK.DBF and QRK.DBT are sound.\n")

    def test_stored_control_bytes_come_out_as_their_glyphs(self):
        self.add("Keep", "x\n")
        path = os.path.join(self.data, "QRK.DBF")
        with open(path, "r+b") as f:
            f.seek(97 + 1)
            f.write(b"\x01\x1b\x09[2J")  # control bytes in a model, an escape sequence among them
        dump = self.run_in_data("dump", check=0).stdout.decode()
        self.assertEqual(dump.split("\t")[4], "☺←○[2J\n")
        self.assertNotIn("\x1b", dump)

    def test_refused_texts_append_nothing(self):
        self.add("Kept", "the only record\n")
        before = files_of(self.data)
        cases = [
            ("M" * 73, "", "the model: the model has 73 characters; 72 fit"),
            ("Price €", "", "the model: '€' (U+20AC) has no code page 437 byte"),
            ("Tab\there", "", "the model: the control character U+0009 cannot be in a model"),
            ("Two\nlines", "", "the model: the control character U+000A cannot be in a model"),
            ("Arrow →", "", "the model: '→' (U+2192) has no code page 437 byte"),
            ("Ok", "first\nsecond costs 5 €\n",
             "the description: '€' (U+20AC) in line 2 has no code page 437 byte"),
            ("Ok", "bell \a", "the description: the control character U+0007 in line 1 cannot be"
                              " stored"),
            ("Ok", "ab\n" * 1023 + "abcd",
             "the description: the description takes 4096 bytes in code page 437 (its line ends"
             " as CR LF); 4095 fit"),
        ]
        for model, memo, message in cases:
            with self.subTest(model=model, memo=memo[:20]):
                result = self.add(model, memo, check=1)
                self.assertEqual(result.stderr.decode(),
                                 "qrkdb: %s; nothing was appended\n" % message)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(files_of(self.data), before)
        invalid = self.run_in_data("add", "Ok", data=b"caf\xe9\n", check=1)
        self.assertEqual(invalid.stderr, b"qrkdb: the description: not valid UTF-8 (byte 4);"
                                         b" nothing was appended\n")
        self.assertEqual(files_of(self.data), before)
        # The limits themselves fit.
        self.add("M" * 72, "ab\n" * 1023 + "abc")
        self.assertEqual(len(self.run_in_data("memo", "2", "--raw", check=0).stdout), 4095)

    def test_a_pack_left_unfinished_is_refused(self):
        self.add("Kept", "x\n")
        open(os.path.join(self.data, "Temp.DBF"), "w").close()
        before = files_of(self.data)
        for args in (["add", "New"], ["fill", "1"], ["dump"], ["memo", "1"], ["export"],
                     ["find", "Kept"]):
            with self.subTest(args=args):
                result = self.run_in_data(*args, check=1)
                self.assertEqual(result.stderr.decode(),
                                 "qrkdb: a pack was cut off and is not finished (%s/Temp.DBF is"
                                 " there): start qrk to finish it; qrkdb check tells more\n"
                                 % self.data)
        self.assertEqual(files_of(self.data), before)
        check = self.run_in_data("check", check=1)
        self.assertIn(b"Temp.DBF: a pack was cut off after it copied the table", check.stdout)


    def test_a_save_a_power_cut_left_is_reported_and_repaired(self):
        for i in range(12):
            self.add("Model %d" % (i + 1), "memo %d\n" % (i + 1))
        new = leave_pending_save(self.data, 12, "Saved across a sector")
        # The reading commands do not read files that wait for it; check says so.
        for args in (["dump"], ["memo", "12"], ["export"], ["find", "Model"]):
            with self.subTest(args=args):
                result = self.run_in_data(*args, check=1)
                self.assertEqual(result.stderr.decode(),
                                 "qrkdb: a save was cut off by a power loss and is not finished"
                                 " (%s/QRK.JNL): start qrk or run qrkdb check --repair to finish"
                                 " it\n" % self.data)
        check = self.run_in_data("check", check=1)
        self.assertEqual(check.stdout.decode(),
                         "QRK.JNL: a save was cut off by a power loss and is not finished; qrk"
                         " finishes it when it next starts, and qrkdb check --repair now (check"
                         " again after that)\n")
        repair = self.run_in_data("check", "--repair", check=0)
        self.assertEqual(repair.stdout.decode(),
                         "%s/QRK.JNL: the save a power cut left unfinished is finished.\n"
                         "QRK.DBF and QRK.DBT are sound.\n" % self.data)
        self.assertEqual(self.raw_table()[97 + 11 * 83:97 + 12 * 83], new)
        self.assertEqual(self.run_in_data("check", "--repair", check=0).stdout,
                         b"QRK.DBF and QRK.DBT are sound.\n")
        # A writing command finishes it before it appends, as qrk's start-up does.
        leave_pending_save(self.data, 3, "Saved by the next command")
        self.add("Model 13", "memo 13\n")
        dump = self.run_in_data("dump", check=0).stdout.decode().splitlines()
        self.assertEqual(dump[2].split("\t")[4], "Saved by the next command")
        self.assertEqual(dump[12].split("\t")[4], "Model 13")

    def test_an_entry_that_names_a_file_outside_the_data_set_is_not_replayed(self):
        # Whoever may write the journal could otherwise have the next recovery write into a
        # file of the user who runs it.
        self.add("Model 1", "memo 1\n")
        for name in ("NOTES.TXT", "QRK.BAK"):
            with self.subTest(name=name):
                path = os.path.join(self.data, name)
                with open(path, "wb") as f:
                    f.write(b"the user's own words")
                leave_entry(self.data, name, 4, b"user's", b"victim")
                self.assertEqual(self.run_in_data("check", check=0).stdout,
                                 b"QRK.DBF and QRK.DBT are sound.\n")
                self.run_in_data("check", "--repair", check=0)
                self.add("Model 2", "memo 2\n")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own words")
                os.unlink(path)


# Records for export, import and find: non-ASCII, commas, quotes, line ends, an empty memo,
# trailing blanks, a record marked for removal (the fourth).
RECORDS = [
    ("Pump, centrifugal \"CP-200\"", "Flow 12 m3/h ≈ 3.3 l/s\nHead 30 m\n"),
    ("Müller valve", "Größe: DN 50\n\"quoted\", with commas\n"),
    ("Gauge   ", ""),
    ("Marked one", "marked for removal\n"),
    ("Tab model", "\ttabbed line\nlast line without end"),
    # A comma is the only character that needs quotes in CSV; backslashes need escapes in
    # JSON (C:\temp\new is no tab and no line end).
    ("Valve, brass", "C:\\temp\\new\nends with a backslash \\"),
]


class ExportImport(TempDirs):
    def setUp(self):
        super().setUp()
        self.init()
        for model, memo in RECORDS:
            self.add(model, memo)
        self.mark(4)

    def expected(self):
        return [{"record": n, "deleted": n == 4, "model": model.rstrip(" "), "memo": memo}
                for n, (model, memo) in enumerate(RECORDS, start=1)]

    def test_csv_after_rfc_4180(self):
        out = self.run_in_data("export", check=0).stdout
        self.assertEqual(out, self.run_in_data("export", "--format", "csv", check=0).stdout)
        self.assertTrue(out.startswith(b"record,deleted,model,memo\r\n1,false,"
                                       b"\"Pump, centrifugal \"\"CP-200\"\"\",\"Flow 12 m3/h "
                                       b"\xe2\x89\x88 3.3 l/s\nHead 30 m\n\"\r\n2,false,"),
                        out[:120])
        rows = list(csv.DictReader(io.StringIO(out.decode(), newline="")))
        self.assertEqual([{"record": int(r["record"]), "deleted": r["deleted"] == "true",
                           "model": r["model"], "memo": r["memo"]} for r in rows],
                         self.expected())
        self.assertEqual({r["deleted"] for r in rows}, {"true", "false"})

    def test_json(self):
        out = self.run_in_data("export", "--format=json", check=0).stdout
        self.assertEqual(json.loads(out.decode()), self.expected())
        self.assertEqual(len(out.splitlines()), len(RECORDS) + 2)  # one object a line

    def test_empty_data_set(self):
        empty = os.path.join(self.root, "empty")
        os.mkdir(empty)
        qrkdb("-d", empty, "init", cwd=self.cwd, check=0)
        self.assertEqual(qrkdb("-d", empty, "export", cwd=self.cwd, check=0).stdout,
                         b"record,deleted,model,memo\r\n")
        out = qrkdb("-d", empty, "export", "--format", "json", cwd=self.cwd, check=0).stdout
        self.assertEqual(json.loads(out), [])
        self.assertEqual(self.run_in_data("export", "--format", "xml").returncode, 2)

    def test_round_trip_into_a_new_data_set(self):
        for form in ("csv", "json"):
            with self.subTest(form=form):
                target = os.path.join(self.root, "target-" + form)
                os.mkdir(target)
                qrkdb("-d", target, "init", cwd=self.cwd, check=0)
                path = os.path.join(self.cwd, "records." + form)
                with open(path, "wb") as f:
                    f.write(self.run_in_data("export", "--format", form, check=0).stdout)
                result = qrkdb("-d", target, "import", "records." + form, cwd=self.cwd, check=0)
                self.assertEqual(result.stdout, b"Appended %d records.\n" % len(RECORDS))
                # Every record arrives live, each text byte for byte as it was stored.
                back = json.loads(qrkdb("-d", target, "export", "--format", "json",
                                        cwd=self.cwd, check=0).stdout)
                self.assertEqual(back, [dict(r, deleted=False) for r in self.expected()])
                for n in range(1, len(RECORDS) + 1):
                    self.assertEqual(
                        qrkdb("-d", target, "memo", str(n), "--raw", cwd=self.cwd).stdout,
                        self.run_in_data("memo", str(n), "--raw").stdout)
                qrkdb("-d", target, "check", cwd=self.cwd, check=0)

    def test_a_short_row_is_refused(self):
        before = files_of(self.data)
        result = self.import_file("short.csv", "model,memo\nA,first\nB\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"short.csv:3: ", result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(files_of(self.data), before)

    def import_file(self, name, text):
        path = os.path.join(self.cwd, name)
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return self.run_in_data("import", name)

    def test_files_export_did_not_write(self):
        cases = [
            ("bom.csv", "\ufeffmodel,memo\r\nWith a BOM,\"two\r\nlines\"\r\n",
             [("With a BOM", "two\r\nlines")]),
            ("only-model.csv", "model\nFirst\n\nSecond\n", [("First", ""), ("Second", "")]),
            ("extra.csv", "id,memo,model,price\n7,\"a, b\",Valve,3.50\n", [("Valve", "a, b")]),
            ("no-final-end.csv", "model,memo\nLast,no line end", [("Last", "no line end")]),
            ("pretty.json", '[\n  {"memo": "x\\u00e9\\ny", "model": "Caf\\u00e9 "}\n]',
             [("Café ", "xé\r\ny")]),
            ("other-keys.json", '\ufeff [{"model": "A", "id": [1, {"deep": null}], '
                                '"price": -1.5e3, "ok": true}]', [("A", "")]),
            ("empty.json", "[]", []),
        ]
        for name, text, stored in cases:
            with self.subTest(name=name):
                before = len(self.run_in_data("dump", check=0).stdout.splitlines())
                result = self.import_file(name, text)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), "Appended %d record%s.\n"
                                 % (len(stored), "" if len(stored) == 1 else "s"))
                for i, (model, memo) in enumerate(stored, start=before + 1):
                    line = self.run_in_data("dump", check=0).stdout.decode().splitlines()[i - 1]
                    self.assertEqual(line.split("\t")[4], model.rstrip(" "))
                    self.assertEqual(self.run_in_data("memo", str(i), "--raw").stdout,
                                     memo.encode("cp437"))

    def test_one_bad_row_appends_nothing(self):
        before = files_of(self.data)
        long_model = "M" * 73
        cases = [
            ("long.csv", "model,memo\nGood,fine\n%s,x\nAlso good,\n" % long_model,
             ["long.csv:3: model: the model has 73 characters; 72 fit",
              "1 row refused; nothing was appended"]),
            ("euro.csv", "model,memo\nA,\"one\n5 €\"\nB,\"\a\"\n",
             ["euro.csv:2: memo: '€' (U+20AC) in line 2 has no code page 437 byte",
              "euro.csv:4: memo: the control character U+0007 in line 1 cannot be stored",
              "2 rows refused; nothing was appended"]),
            ("big.csv", "model,memo\nBig,\"%s\"\n" % ("x\n" * 1366),
             ["big.csv:2: memo: the description takes 4098 bytes in code page 437 (its line"
              " ends as CR LF); 4095 fit",
              "1 row refused; nothing was appended"]),
            ("wide.csv", "model,memo\nWide,%s\n" % ("y" * 4000),
             ["wide.csv:2: memo: the description takes 4104 bytes in code page 437 (its line"
              " ends as CR LF, its long lines broken); 4095 fit",
              "1 row refused; nothing was appended"]),
            ("quote.csv", "model,memo\nA,ok\nB,\"open\nC,x\n",
             ["quote.csv:3: a quoted field is not closed; nothing was appended"]),
            ("stray.csv", "model,memo\nA,b\"c\n",
             ["stray.csv:2: a quote inside a field that does not start with one; nothing was"
              " appended"]),
            ("fields.csv", "model,memo\nA,b,c\n",
             ["fields.csv:2: 3 fields where the header has 2; nothing was appended"]),
            ("header.csv", "name,memo\nA,b\n",
             ["header.csv:1: the header names no column model; nothing was appended"]),
            ("latin1.csv", b"model,memo\nM\xfcller,x\n",
             ["latin1.csv:2: model: not valid UTF-8 (byte 2)",
              "1 row refused; nothing was appended"]),
            ("broken.json", '[{"model": "A"},\n {"model": "B",}]',
             ["broken.json:2: element [1]: expected a key in quotes; nothing was appended"]),
            ("nomodel.json", '[{"model": "A"},\n\n {"memo": "B"}]',
             ["nomodel.json:3: element [1]: no model; nothing was appended"]),
            ("number.json", '[{"model": 5}]',
             ["number.json:1: element [0]: model is not a string; nothing was appended"]),
            ("long.json", '[{"model": "ok"},\n {"model": "%s"}]' % long_model,
             ["long.json:2: element [1]: model: the model has 73 characters; 72 fit",
              "1 row refused; nothing was appended"]),
            ("deep.json", "[{\"model\": \"A\", \"x\": %s}]" % ("[" * 300 + "]" * 300),
             ["deep.json:1: values nested too deep; nothing was appended"]),
            ("emoji.json", '[{"model": "\\ud83d\\ude00"}]',
             ["emoji.json:1: element [0]: model: '\U0001F600' (U+1F600) has no code page 437"
              " byte", "1 row refused; nothing was appended"]),
            ("surrogate.json", '[{"model": "\\udc00"}]',
             ["surrogate.json:1: a \\u escape of a lone surrogate; nothing was appended"]),
            ("trailing.json", '[{"model": "A"}] x',
             ["trailing.json:1: text after the array; nothing was appended"]),
        ]
        for name, text, messages in cases:
            with self.subTest(name=name):
                result = self.import_file(name, text)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ["qrkdb: " + m for m in messages])
                self.assertEqual(result.stdout, b"")
                self.assertEqual(files_of(self.data), before)


class ImportSyncs(TempDirs):
    """An import of many rows syncs at the end only, not at each record's save: the memo
    file with its descriptions, the table with its records, then the journal's entry of
    the count and the memo file's next free block, and the two files with them."""

    def test_import_syncs_five_times(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed: the syncs cannot be counted")
        self.init()
        rows = os.path.join(self.cwd, "rows.csv")
        with open(rows, "w") as f:
            f.write("model,memo\n" + "".join("M%d,memo %d\n" % (i, i) for i in range(200)))
        summary = os.path.join(self.root, "syncs")
        result = subprocess.run(
            [strace, "-f", "-c", "-o", summary, "-e", "trace=fsync,fdatasync,sync_file_range",
             QRKDB, "-d", self.data, "import", rows], cwd=self.cwd, capture_output=True,
            env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
        if result.returncode != 0 and b"Appended" not in result.stdout:
            self.skipTest("strace cannot trace here: %s" % result.stderr.decode(errors="replace"))
        self.assertEqual(result.stdout, b"Appended 200 records.\n")
        with open(summary) as f:
            calls = {line.split()[-1]: int(line.split()[-2]) for line in f
                     if line.split() and line.split()[-1] in ("fsync", "fdatasync")}
        self.assertEqual(sum(calls.values()), 5, calls)


class Find(TempDirs):
    def setUp(self):
        super().setUp()
        self.init()
        records = [
            ("Pump CP-200", "Centrifugal pump\nfor clean water\n"),  # 1
            ("Valve DN 50", "Gate valve, brass\nfits the pump line\n"),  # 2
            ("Gauge", "Pressure gauge 0-16 bar\n"),  # 3
            ("Marked pump", "pump that was removed\n"),  # 4, marked
            ("Long line", "x" * 250 + "pump\n"),  # 5: "pump" ends at byte 254 of line 1
            ("Longer line", "x" * 252 + "pump\n"),  # 6: "pump" starts at byte 253, cut at 255
            ("ÄRGER", "Groß und klein: ärger\n"),  # 7
            ("naïve", "Naïve\n"),  # 8: i with diaeresis, whose capital code page 437 lacks
        ]
        for model, memo in records:
            self.add(model, memo)
        self.mark(4)
        # qrkdb breaks such lines as it stores them; other programs may leave them long.
        for number in (5, 6):
            self.put_memo(number, records[number - 1][1].replace("\n", "\r\n").encode())

    def hits(self, *args):
        result = self.run_in_data("find", *args)
        numbers = [int(line.split("\t")[0]) for line in result.stdout.decode().splitlines()
                   if not line.startswith("\t")]
        return result.returncode, numbers

    def test_each_option(self):
        cases = [
            (["pump"], [1, 5]),  # the first memo line of 1 and 5; 4 is marked, 6's is cut
            (["Pump"], [1]),  # letter case counts
            (["--model", "pump"], []),
            (["--model", "Pump"], [1]),
            (["--description", "Pump"], []),
            (["--description", "pump"], [1, 5]),
            (["--all-lines", "pump"], [1, 2, 5, 6]),
            (["--description", "--all-lines", "pump"], [1, 2, 5, 6]),
            (["--ignore-case", "PUMP"], [1, 5]),
            (["--ignore-case", "--model", "pump"], [1]),
            (["--ignore-case", "--all-lines", "PUMP"], [1, 2, 5, 6]),
            (["ÄRGER"], [7]),
            (["ärger"], [7]),
            (["--model", "ärger"], []),
            (["--model", "--ignore-case", "ärger"], [7]),
            (["--ignore-case", "GROSS"], []),  # ß has no capital in the code page
            (["--ignore-case", "NAÏVE"], [8]),  # Ï is not in the code page, ï is
            (["--ignore-case", "--model", "naÏve"], [8]),
            (["line  "], [5, 6]),  # all 72 bytes of a model: its trailing blanks too
            (["--", "--model"], []),
            (["nothing like it"], []),
        ]
        for args, numbers in cases:
            with self.subTest(args=args):
                code, found = self.hits(*args)
                self.assertEqual(found, numbers)
                self.assertEqual(code, 0 if numbers else 1)

    def test_a_hit_shows_number_model_and_memo(self):
        result = self.run_in_data("find", "Valve", check=0)
        self.assertEqual(result.stdout.decode(),
                         "2\tValve DN 50\n\tGate valve, brass\n\tfits the pump line\n")
        self.assertEqual(self.run_in_data("find", "ärger", check=0).stdout.decode(),
                         "7\tÄRGER\n\tGroß und klein: ärger\n")

    def test_usage_errors(self):
        for args, message in (
                (["--model", "--description", "x"], "--model and --description exclude each other"),
                (["--model", "--all-lines", "x"], "--all-lines searches descriptions only"),
                ([], "find needs the text to look for"),
                ([""], "find: the text to look for is empty"),
                (["a", "b"], "find: unexpected argument 'b'"),
                (["--every", "x"], "find: unknown option '--every'"),
                (["5 €"], "find: the text to look for: '€' (U+20AC) has no code page 437 byte"),
                (["NAÏVE"], "find: the text to look for: 'Ï' (U+00CF) has no code page 437 byte")):
            with self.subTest(args=args):
                result = self.run_in_data("find", *args, check=2)
                self.assertIn(message.encode(), result.stderr)


class Writing(TempDirs):
    """What add, fill and import append, and what they refuse: everything refused leaves
    both files as they were."""

    def setUp(self):
        super().setUp()
        self.init()
        self.add("Kept", "the only record\n")
        self.before = files_of(self.data)

    def assert_unchanged(self):
        self.assertEqual(files_of(self.data), self.before)

    def test_a_failed_read_of_standard_input_appends_nothing(self):
        directory = os.open(self.cwd, os.O_RDONLY)
        write_only = os.open("/dev/null", os.O_WRONLY)
        try:
            closed = "it is closed, or open for writing only"
            for stdin, close, cause in ((directory, False, "Is a directory"),
                                        (write_only, False, closed), (None, True, closed)):
                with self.subTest(cause=cause, close=close):
                    result = subprocess.run(
                        [QRKDB, "-d", self.data, "add", "M"], stdin=stdin, capture_output=True,
                        preexec_fn=(lambda: os.close(0)) if close else None)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     "qrkdb: cannot read the description from standard input: "
                                     "%s; nothing was appended\n" % cause)
                    self.assert_unchanged()
        finally:
            os.close(directory)
            os.close(write_only)

    def test_endless_input_is_read_only_as_far_as_a_description_can_go(self):
        with open("/dev/zero", "rb") as zeros:
            result = subprocess.run([QRKDB, "-d", self.data, "add", "M"], stdin=zeros,
                                    capture_output=True, timeout=30)
        self.assertEqual(result.stderr, b"qrkdb: the description: the control character U+0000"
                                        b" in line 1 cannot be stored; nothing was appended\n")
        yes = subprocess.Popen(["yes", "a line"], stdout=subprocess.PIPE)
        result = subprocess.run([QRKDB, "-d", self.data, "add", "M"], stdin=yes.stdout,
                                capture_output=True, timeout=30)
        yes.stdout.close()
        yes.wait()
        self.assertEqual(result.stderr, b"qrkdb: the description: the description takes more"
                                        b" than 4095 bytes in code page 437; 4095 fit; nothing"
                                        b" was appended\n")
        self.assert_unchanged()

    def test_one_end_of_file_ends_a_description_typed_at_a_terminal(self):
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([QRKDB, "-d", self.data, "add", "Typed"], stdin=slave,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.write(master, b"first line\n")
            time.sleep(0.2)
            os.write(master, b"\x04")  # Ctrl-D once, at the start of a line
            out, err = process.communicate(timeout=10)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((process.returncode, out, err), (0, b"2\n", b""))
        self.assertEqual(self.run_in_data("memo", "2", "--raw", check=0).stdout,
                         b"first line\r\n")

    def test_tables_qrk_refuses_are_refused(self):
        model, memo = ("MODEL", "C", 72), ("MEMOFLD", "M", 10)
        no_blocks = b" " * 72 + b"         1"
        cases = [
            ("a MODEL of 40 characters", table_bytes([("MODEL", "C", 40), memo]),
             "its records are 51 bytes long, qrk's 83"),
            ("records of 93 bytes", table_bytes([model, memo, ("PRICE", "N", 10)]),
             "its records are 93 bytes long, qrk's 83"),
            ("fields swapped", table_bytes([memo, model]),
             "its field MODEL is at byte 11, qrk's at 1"),
            ("no MODEL", table_bytes([("NAME", "C", 72), memo]), "it has no field MODEL"),
            ("MEMOFLD of type C", table_bytes([model, ("MEMOFLD", "C", 10)], [no_blocks]),
             "its field MEMOFLD is of type C, qrk's M"),
        ]
        for what, table, fault in cases:
            with self.subTest(what):
                with open(os.path.join(self.data, "QRK.DBF"), "wb") as f:
                    f.write(table)
                self.before = files_of(self.data)
                rows = os.path.join(self.cwd, "rows.csv")
                with open(rows, "w") as f:
                    f.write("model,memo\nA,b\n")
                for args in (["add", "New"], ["fill", "2"], ["import", rows]):
                    result = self.run_in_data(*args, check=1)
                    self.assertEqual(result.stderr.decode(),
                                     "qrkdb: %s/QRK.DBF is not a table qrk opens: %s; qrkdb check"
                                     " names the fault; nothing was appended\n" % (self.data, fault))
                    self.assert_unchanged()
                # The reading commands read records by qrk's layout alone.
                for args in (["dump"], ["memo", "1"], ["export"], ["find", "A"]):
                    result = self.run_in_data(*args, check=1)
                    self.assertEqual(result.stderr.decode(),
                                     "qrkdb: %s/QRK.DBF is not a table qrk opens: %s; qrkdb check"
                                     " names the fault\n" % (self.data, fault))

    def test_a_full_table_grows_no_memo_file(self):
        full = 2**31 - 1
        with open(os.path.join(self.data, "QRK.DBF"), "r+b") as f:
            f.seek(4)
            f.write(struct.pack("<I", full))
            f.truncate(97 + full * 83)  # sparse: the records are never written
            f.seek(97 + full * 83)
            f.write(b"\x1a")
        self.before = files_of_sizes(self.data)
        for args in (["add", "New"], ["fill", "1"]):
            result = self.run_in_data(*args, check=1)
            self.assertEqual(result.stderr.decode(),
                             "qrkdb: %s/QRK.DBF holds 2147483647 records; a table holds at most"
                             " 2147483647; nothing was appended\n" % self.data)
            self.assertEqual(files_of_sizes(self.data), self.before)

    def test_the_exit_status_says_whether_records_were_appended(self):
        rows = os.path.join(self.cwd, "rows.csv")
        with open(rows, "w") as f:
            f.write("model,memo\nA,b\nC,d\n")
        cases = [
            (["add", "Full"], b"x\n", "record 2 is appended all the same (exit status 0)", 2),
            (["fill", "2"], b"", "record 4 is appended all the same (exit status 0)", 4),
            (["import", rows], b"", "2 records are appended all the same (exit status 0)", 6),
        ]
        for args, stdin, said, count in cases:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([QRKDB, "-d", self.data, *args], input=stdin,
                                        stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(),
                                 "qrkdb: cannot write to standard output: No space left on"
                                 " device\nqrkdb: %s\n" % said)
                dump = self.run_in_data("dump", check=0).stdout
                self.assertEqual(len(dump.splitlines()), count)
        # Output is all a reading command makes: when it cannot be written, that is a failure.
        with open("/dev/full", "wb") as full:
            result = subprocess.run([QRKDB, "-d", self.data, "dump"], stdout=full,
                                    stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        # Help and version the caller never got are no success either.
        for args in (["-h"], ["-V"]):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([QRKDB, *args], stdout=full, stderr=subprocess.PIPE)
            self.assertEqual((result.returncode, result.stderr),
                             (1, b"qrkdb: cannot write to standard output: No space left on"
                                 b" device\n"))

    def test_an_empty_model_is_refused_and_fill_says_its_last_record(self):
        result = self.run_in_data("add", "", data=b"x\n", check=1)
        self.assertEqual(result.stderr, b"qrkdb: the model is empty; nothing was appended\n")
        self.assert_unchanged()
        self.assertEqual(self.run_in_data("fill", "3", check=0).stdout, b"4\n")

    def test_long_lines_are_broken_as_qrk_imports_them(self):
        wide = "0123456789" * 10 + " tail\n"
        self.assertEqual(self.run_in_data("add", "WIDE-2", data=wide.encode(), check=0).stdout,
                         b"2\n")
        broken = b"0123456789" * 7 + b"012345\r\n" + b"6789" + b"0123456789" * 2 + b" tail\r\n"
        self.assertEqual(self.run_in_data("memo", "2", "--raw", check=0).stdout, broken)
        rows = os.path.join(self.cwd, "rows.json")
        with open(rows, "w") as f:
            json.dump([{"model": "WIDE-3", "memo": "word " * 20 + "\nshort"}], f)
        self.run_in_data("import", rows, check=0)
        self.assertEqual(self.run_in_data("memo", "3", "--raw", check=0).stdout,
                         b"word " * 15 + b"\r\n" + b"word " * 5 + b"\r\nshort")


def files_of_sizes(directory):
    """Each file's size, for files too large to read."""
    return {name: os.path.getsize(os.path.join(directory, name))
            for name in sorted(os.listdir(directory))}


class Messages(TempDirs):
    """A failure names the file with its directory, says the cause in words and what to do."""

    def test_files_that_are_not_there(self):
        result = self.run_in_data("dump", check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: cannot open %s/QRK.DBF: no such file (Error #2); qrkdb init"
                         " makes an empty data set\n" % self.data)
        self.init()
        os.remove(os.path.join(self.data, "QRK.DBT"))
        for args in (["dump"], ["add", "M"]):
            result = self.run_in_data(*args, check=1)
            self.assertTrue(result.stderr.decode().startswith(
                "qrkdb: cannot open %s/QRK.DBT: no such file (Error #2); the data set lacks it:"
                " qrkdb check tells more\n" % self.data), result.stderr)
        # Without -d the directory named is the current one.
        result = qrkdb("dump", cwd=self.cwd, check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: cannot open %s/QRK.DBF: no such file (Error #2); qrkdb init"
                         " makes an empty data set\n" % os.path.realpath(self.cwd))

    def test_a_record_that_is_not_there(self):
        self.init()
        again = self.run_in_data("init", check=1)
        self.assertEqual(again.stderr.decode(),
                         "qrkdb: %s/QRK.DBF already exists; nothing was created\n" % self.data)
        self.add("One", "x\n")
        result = self.run_in_data("memo", "99", check=1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: no record 99: %s/QRK.DBF holds 1 record\n" % self.data)

    def test_a_data_set_the_user_may_only_read(self):
        prefix = unprivileged_prefix()
        if prefix is None:
            self.skipTest("cannot run qrkdb as an unprivileged user here")
        self.init()
        self.add("One", "x\n")
        os.chmod(self.root, 0o755)
        for name in ("QRK.DBF", "QRK.DBT"):
            os.chmod(os.path.join(self.data, name), 0o444)
        os.chmod(self.data, 0o555)
        result = subprocess.run(prefix + [QRKDB, "-d", self.data, "add", "Two"], input=b"y\n",
                                capture_output=True)
        os.chmod(self.data, 0o755)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "qrkdb: cannot open %s/QRK.DBF: permission denied (Error #5); the data"
                         " set is read-only: qrkfind reads it\n" % self.data)


def unprivileged_prefix():
    """The command prefix that runs qrkdb as a user who may not write a file 0444: none
    needed when not root; None where the user cannot be changed."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if setpriv is None:
        return None
    prefix = [setpriv, "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
              "--clear-groups", "--"]
    if subprocess.run(prefix + [QRKDB, "--version"], capture_output=True).returncode != 0:
        return None
    return prefix


class Check(TempDirs):
    def test_a_sparse_table_claiming_the_most_records_is_checked_at_once(self):
        self.init()
        full = 2**31 - 1
        with open(os.path.join(self.data, "QRK.DBF"), "r+b") as f:
            f.seek(4)
            f.write(struct.pack("<I", full))
            f.truncate(97 + full * 83)
            f.seek(97 + full * 83)
            f.write(b"\x1a")
        result = self.run_in_data("check", check=1, timeout=60)
        self.assertEqual(result.stdout.decode().splitlines(), [
            "record 1: deletion flag 0x1A is neither blank nor '*'",  # the empty table's end
            "records 2 to 2147483647: all zero bytes, as a file made longer than its records"
            " holds them: no append wrote them, and the header's count may be too high"])


class Interrupted(TempDirs):
    """SIGINT or SIGTERM at a moment of a large import: the count is the old one or the old
    one and every row, and the files are sound either way."""

    ROWS = 20000

    def test_a_signal_at_random_moments(self):
        self.init()
        self.add("Before", "a record from before\n")
        rows = os.path.join(self.cwd, "rows.csv")
        with open(rows, "w") as f:
            f.write("model,memo\n")
            for i in range(self.ROWS):
                f.write('M%d,"memo of row %d\n%s"\n' % (i, i, "z" * (i % 700)))
        started = time.monotonic()
        target = os.path.join(self.root, "timed")
        shutil.copytree(self.data, target)
        qrkdb("-d", target, "import", rows, cwd=self.cwd, check=0)
        took = time.monotonic() - started
        pristine = files_of(self.data)
        chance = random.Random(19)
        for attempt in range(8):
            sig = (signal.SIGINT, signal.SIGTERM)[attempt % 2]
            delay = chance.uniform(0.0, took * 1.1)
            with self.subTest(attempt=attempt, signal=sig.name, delay=round(delay, 3)):
                for name, data in pristine.items():
                    with open(os.path.join(self.data, name), "wb") as f:
                        f.write(data)
                process = subprocess.Popen([QRKDB, "-d", self.data, "import", rows],
                                           cwd=self.cwd, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE,
                                           env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
                time.sleep(delay)
                process.send_signal(sig)
                out, err = process.communicate(timeout=120)
                count = struct.unpack("<I", self.raw_table()[4:8])[0]
                if process.returncode == 0:
                    self.assertEqual(count, 1 + self.ROWS)
                    self.assertEqual(out, b"Appended %d records.\n" % self.ROWS)
                else:
                    self.assertEqual(process.returncode, -sig)
                    self.assertEqual(count, 1)
                    self.assertIn(err, (b"", b"qrkdb: stopped by %s before the records were"
                                             b" counted; nothing was appended\n"
                                        % sig.name.encode()))
                    # What was written is cut off again: the files are as they were.
                    if err:
                        self.assertEqual(files_of(self.data), pristine)
                self.run_in_data("check", check=0)


if __name__ == "__main__":
    unittest.main()
