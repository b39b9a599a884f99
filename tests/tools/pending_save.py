"""A save a power cut left unfinished, as the tests of qrkdb build it: the journal QRK.JNL
(storage/journal.h) holding the entry of an edit of one record's model, synced, and the
record itself written in part."""

import os
import struct
import zlib

HEADER = 97
RECORD = 83


def leave_pending_save(data, number, model):
    """Leaves in the data set in directory data the cut-off edit of record number's model;
    the new record's bytes."""
    with open(os.path.join(data, "QRK.DBF"), "rb") as f:
        table = f.read()
    at = HEADER + (number - 1) * RECORD
    old = table[at:at + RECORD]
    new = old[:1] + model.encode().ljust(72) + old[73:]
    leave_entry(data, "QRK.DBF", at, old, new)
    with open(os.path.join(data, "QRK.DBF"), "r+b") as f:
        f.seek(at)
        f.write(new[:20])
    return new


def leave_entry(data, name, at, old, new):
    """Writes in directory data a journal whose one valid entry writes the bytes new over
    old at offset at of the file name."""
    name = name.encode()
    write = struct.pack("<BBHIQ", 1, len(name), 0, len(new), at) + name + new + old
    body = b"QRK JNL1" + struct.pack("<II", 16 + len(write) + 4, 1) + write
    with open(os.path.join(data, "QRK.JNL"), "wb") as f:
        f.write(body + struct.pack("<I", zlib.crc32(body)))
