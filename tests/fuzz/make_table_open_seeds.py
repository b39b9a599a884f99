#!/usr/bin/python3
"""Writes the seed corpus of fuzz_table_open: sound and damaged table and memo files.

Each seed is: table length (2 bytes, little-endian), an options byte, the table file, the
memo file. Run from anywhere; the seeds go to corpus/table_open/ beside this script.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "table_open")


def table(records, version=0x83, count=None, header=None, reclen=None, terminator=True,
          fields=(("MODEL", "C", 72), ("MEMOFLD", "M", 10))):
    rl = 1 + sum(f[2] for f in fields) if reclen is None else reclen
    hl = 32 + 32 * len(fields) + 1 if header is None else header
    n = len(records) if count is None else count
    head = struct.pack("<B3BiHH20x", version, 124, 5, 17, n, hl, rl)
    desc = b""
    for name, kind, length in fields:
        desc += name.encode().ljust(11, b"\0") + kind.encode() + b"\0" * 4 + bytes([length, 0]) + b"\0" * 14
    out = head + desc + (b"\x0d" if terminator else b"")
    out = out.ljust(hl, b"\0") if header is None or header < 200 else out
    for r in records:
        out += r.ljust(rl, b" ")
    return out + b"\x1a"


def record(model, block, flag=b" "):
    return flag + model.ljust(72) + block.rjust(10)


def memo(next_free, memos):
    out = bytearray(struct.pack("<i", next_free).ljust(512, b"\0"))
    for block, data in memos:
        at = block * 512
        if len(out) < at + len(data):
            out.extend(b"\0" * (at + len(data) - len(out)))
        out[at:at + len(data)] = data
    return bytes(out)


def seed(name, t, m, options=0):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(struct.pack("<HB", len(t), options) + t + m)


def main():
    os.makedirs(OUT, exist_ok=True)
    two = [record(b"FIRST", b"1"), record(b"SECOND", b"3", b"*")]
    memos = memo(5, [(1, b"a" * 600 + b"\x1a"), (3, b"second\r\n\x1a\x1a"), (4, b"no end")])
    seed("sound", table(two), memos)
    seed("sound_shared_rewrite_long", table(two), memos, options=(1 << 3) | (5 << 5))
    seed("empty", table([]), memo(1, []) + b"\x1a")
    seed("version_04", table(two, version=0x04), memos)
    seed("truncated_header", table(two)[:20], memos)
    seed("no_terminator", table(two, terminator=False), memos)
    seed("huge_header_length", table(two, header=65535), memos)
    seed("record_length_0", table(two, reclen=0), memos)
    seed("count_past_the_file", table(two, count=1000), memos)
    seed("memo_100_bytes", table(two), memos[:100])
    seed("memofld_abc", table([record(b"X", b"   abc    ")]), memos)
    seed("memofld_far_block", table([record(b"X", b"9999999999")]), memos)
    seed("memo_next_free_0", table(two), memo(0, [(1, b"x\x1a")]))
    # The append goes to block 0x40404040, 275 GB in: a sparse file, never the bytes between.
    seed("memo_next_free_far", table(two), memo(0x40404040, [(1, b"x\x1a")]))
    seed("many_fields", table([], fields=[("F%d" % i, "C", 1) for i in range(110)]), memo(1, []))
    seed("small_memo_limit", table(two), memos, options=1)


if __name__ == "__main__":
    main()
