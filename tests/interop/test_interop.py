#!/usr/bin/python3
"""Interop of QRK's data files with independent dBASE III readers and writers.

Files written by QRK's engines (through qrkdb) must read back with python3-dbfread,
python3-dbf and dbview; a table with memos written by python3-dbf must be read by the
engines and pass `qrkdb check`; a new table carries the code page 437 mark, so dbfread
decodes its texts without being told, also after a pack by qrk (in tmux). The programs
are found through QRK_BIN (ctest sets it).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_harness import Pane, binary  # noqa: E402

QRKDB = binary("qrkdb")


def lines_of(byte, total):
    """total bytes of lines of a byte, each short enough to be stored as it is."""
    text = b""
    while total - len(text) > 80:
        text += byte * 78 + b"\r\n"
    return text + byte * (total - len(text) - 2) + b"\r\n"


# Texts written through the engines: block boundaries (510, 511, 1023 bytes), the longest
# memo (4095), an empty one, CP437 bytes, and a model of the full 72 characters. qrkdb add
# takes them in UTF-8 (add_record converts) and stores these bytes.
RECORDS = [
    (b"SIMPLE-1", b"first line\r\nsecond line\r\n"),
    (b"EMPTY-MEMO", b""),
    (b"FITS-ONE-BLOCK", lines_of(b"a", 510)),
    (b"ONE-BYTE-MORE", lines_of(b"b", 511)),
    (b"TWO-BLOCKS", lines_of(b"c", 1023)),
    (b"LONGEST", (b"d" * 78 + b"\r\n") * 51 + b"e" * 13 + b"\r\n"),
    (b"CP437 \x80\x81\xcd\xdb", b"box \xc9\xcd\xbb and \xe1\r\n"),
    (b"M" * 72, b"full width model\r\n"),
]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def add_record(cwd, model, memo):
    """qrkdb add of CP437 bytes, handed over in UTF-8."""
    return run(["add", model.decode("cp437")], cwd, data=memo.decode("cp437").encode())


def run(args, cwd, data=None, check=True):
    result = subprocess.run([QRKDB] + args, cwd=cwd, input=data, capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError("qrkdb %s failed (%d): %s%s" % (
            " ".join(args), result.returncode, result.stdout.decode("latin-1"),
            result.stderr.decode("latin-1")))
    return result


class DataSetTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qrk-interop-")
        self.dbf = os.path.join(self.dir, "QRK.DBF")

    def tearDown(self):
        shutil.rmtree(self.dir)


class InitOutput(DataSetTest):
    def test_empty_data_set_opens_in_both_readers(self):
        run(["init"], self.dir)
        table = dbfread.DBF(self.dbf)
        self.assertEqual([(f.name, f.type, f.length) for f in table.fields],
                         [("MODEL", "C", 72), ("MEMOFLD", "M", 10)])
        self.assertEqual(len(table), 0)
        self.assertEqual(list(table), [])
        peer = dbf.Table(self.dbf)
        peer.open(dbf.READ_ONLY)
        try:
            self.assertEqual(len(peer), 0)
            self.assertEqual([n.upper() for n in peer.field_names], ["MODEL", "MEMOFLD"])
        finally:
            peer.close()
        self.assertEqual(run(["check"], self.dir).returncode, 0)

    def test_init_never_overwrites(self):
        run(["init"], self.dir)
        add_record(self.dir, b"KEEP", b"kept\r\n")
        before = [read_bytes(os.path.join(self.dir, n)) for n in ("QRK.DBF", "QRK.DBT")]
        again = run(["init"], self.dir, check=False)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn(b"already exists", again.stderr)
        after = [read_bytes(os.path.join(self.dir, n)) for n in ("QRK.DBF", "QRK.DBT")]
        self.assertEqual(before, after)
        os.remove(os.path.join(self.dir, "QRK.DBF"))  # the memo file alone also refuses
        self.assertNotEqual(run(["init"], self.dir, check=False).returncode, 0)
        self.assertFalse(os.path.exists(self.dbf))


class WrittenByQrk(DataSetTest):
    def setUp(self):
        super().setUp()
        run(["init"], self.dir)
        for model, memo in RECORDS:
            add_record(self.dir, model, memo)
        self.assertEqual(run(["check"], self.dir).returncode, 0)

    def test_dbfread_reads_models_and_memos_byte_for_byte(self):
        table = dbfread.DBF(self.dbf, encoding="latin-1", char_decode_errors="strict")
        rows = list(table)
        self.assertEqual(len(rows), len(RECORDS))
        for row, (model, memo) in zip(rows, RECORDS):
            self.assertEqual(row["MODEL"].encode("latin-1"), model)
            self.assertEqual((row["MEMOFLD"] or "").encode("latin-1"), memo)

    def test_python_dbf_reads_models_and_memos_up_to_the_first_end_byte(self):
        peer = dbf.Table(self.dbf, codepage="cp437")
        peer.open(dbf.READ_ONLY)
        try:
            self.assertEqual(len(peer), len(RECORDS))
            for row, (model, memo) in zip(peer, RECORDS):
                self.assertEqual(row[0].rstrip().encode("cp437"), model.rstrip())
                # Its memo reader looks for two end bytes, so it may take in our one.
                text = row[1].encode("cp437")
                self.assertEqual(text.split(b"\x1a")[0], memo)
        finally:
            peer.close()

    def test_check_reports_a_damaged_memo_field(self):
        data = bytearray(read_bytes(self.dbf))
        data[97 + 73:97 + 83] = b"   abc    "  # record 1's MEMOFLD
        with open(self.dbf, "wb") as f:
            f.write(data)
        check = run(["check"], self.dir, check=False)
        self.assertEqual(check.returncode, 1)
        self.assertEqual(check.stdout.splitlines(),
                         [b"record 1: MEMOFLD '   abc    ' is not a block number"])

    def test_dbview_shows_the_models(self):
        out = subprocess.run(["dbview", self.dbf], capture_output=True, check=True).stdout
        models = [line.split(b":", 1)[1].strip() for line in out.splitlines()
                  if line.startswith(b"Model")]
        self.assertEqual(models, [m.rstrip() for m, _ in RECORDS])
        blocks = [int(line.split(b":", 1)[1]) for line in out.splitlines()
                  if line.startswith(b"Memofld")]
        self.assertEqual(blocks, sorted(blocks))
        self.assertEqual(blocks[0], 1)


class WrittenByPythonDbf(DataSetTest):
    """dBASE III memos of python3-dbf end with two 0x1A; the engines take the first."""

    MEMOS = [
        ("FIRST", "one line\r\n"),
        ("LONG", "x" * 1000 + "\r\n"),
        ("BOUNDARY", "y" * 509),
        ("EMPTY", ""),
        ("LAST", "last memo\r\nwith two lines\r\n"),
    ]

    def setUp(self):
        super().setUp()
        peer = dbf.Table(os.path.join(self.dir, "peer.dbf"), "MODEL C(72); MEMOFLD M",
                         dbf_type="db3", codepage="cp437")
        peer.open(dbf.READ_WRITE)
        for model, memo in self.MEMOS:
            peer.append((model, memo))
        peer.close()
        os.rename(os.path.join(self.dir, "peer.dbf"), self.dbf)
        os.rename(os.path.join(self.dir, "peer.dbt"), os.path.join(self.dir, "QRK.DBT"))

    def test_engines_read_it_and_check_passes(self):
        check = run(["check"], self.dir, check=False)
        self.assertEqual(check.returncode, 0, check.stdout.decode("latin-1"))
        lines = run(["dump"], self.dir).stdout.decode("latin-1").splitlines()
        self.assertEqual(len(lines), len(self.MEMOS))
        for n, (line, (model, memo)) in enumerate(zip(lines, self.MEMOS), start=1):
            number, flag, block, length, shown = line.split("\t")
            self.assertEqual((int(number), flag, shown), (n, " ", model))
            self.assertEqual(int(length), len(memo))
            text = run(["memo", str(n), "--raw"], self.dir).stdout
            self.assertEqual(text, memo.encode("cp437"))
            self.assertEqual(run(["memo", str(n)], self.dir).stdout,
                             memo.replace("\r\n", "\n").encode())

    def test_records_appended_by_qrk_follow_the_peers_memos(self):
        add_record(self.dir, b"AFTER-PEER", b"written by qrk\r\n")
        self.assertEqual(run(["check"], self.dir).returncode, 0)
        rows = list(dbfread.DBF(self.dbf, encoding="cp437"))
        self.assertEqual([r["MODEL"] for r in rows], [m for m, _ in self.MEMOS] + ["AFTER-PEER"])
        self.assertEqual(rows[-1]["MEMOFLD"], "written by qrk\r\n")
        self.assertEqual([r["MEMOFLD"] or "" for r in rows[:-1]], [m for _, m in self.MEMOS])


class CodePageMark(DataSetTest):
    """Byte 29 of a new table is 0x01, code page 437: dbfread decodes "Müller" unasked, and
    the pack's copy of the table keeps the mark."""

    def models_and_memos(self):
        return [(r["MODEL"], r["MEMOFLD"]) for r in dbfread.DBF(self.dbf, char_decode_errors="strict")]

    def test_new_table_is_marked_and_the_pack_keeps_the_mark(self):
        run(["init"], self.dir)
        self.assertEqual(read_bytes(self.dbf)[29], 0x01)
        for model, memo in (("Gone", "removed by the pack\n"), ("Müller", "Größe: 12 mm\n"),
                            ("Ångström ½", "π ≈ 3.14\n")):
            run(["add", model], self.dir, data=memo.encode())
        self.assertEqual(self.models_and_memos(),
                         [("Gone", "removed by the pack\r\n"), ("Müller", "Größe: 12 mm\r\n"),
                          ("Ångström ½", "π ≈ 3.14\r\n")])
        with Pane([binary("qrk")], cwd=self.dir) as qrk:
            qrk.wait_for("(ESC) to EXIT the program")
            qrk.send_text("4")
            qrk.wait_for("Type Record Number to remove:")
            qrk.send_text("1")
            qrk.send_keys("Enter")
            qrk.wait_for("Are you sure you want to remove this record?")
            qrk.send_text("Y")
            qrk.wait_for("Success! Record marked, removed, repacked.", timeout=10)
            qrk.wait_for("(ESC) to EXIT the program", timeout=10)
            qrk.send_keys("Escape")
            self.assertEqual(qrk.wait_exit(), 0)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "QRK.BAK")), "no pack was made")
        self.assertEqual(read_bytes(self.dbf)[29], 0x01)
        self.assertEqual(self.models_and_memos(),
                         [("Müller", "Größe: 12 mm\r\n"), ("Ångström ½", "π ≈ 3.14\r\n")])
        self.assertEqual(run(["check"], self.dir).returncode, 0)

    def test_an_existing_table_keeps_its_byte(self):
        run(["init"], self.dir)
        data = bytearray(read_bytes(self.dbf))
        data[29] = 0x57  # code page 1252
        with open(self.dbf, "wb") as f:
            f.write(data)
        run(["add", "Kept"], self.dir, data=b"its byte stays\n")
        self.assertEqual(read_bytes(self.dbf)[29], 0x57)


if __name__ == "__main__":
    unittest.main()
