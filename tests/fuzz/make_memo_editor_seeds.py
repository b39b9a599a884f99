#!/usr/bin/python3
"""Writes the seed corpus of fuzz_memo_editor: editor settings, a text and keys.

The layout is described at the top of fuzz_memo_editor.cpp. Run from anywhere; the seeds
go to corpus/memo_editor/ beside this script.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "memo_editor")

# Key bytes: below 0x80 a character, 0x80 + i the i-th key of the target's list.
KEY = {name: 0x80 + i for i, name in enumerate([
    "CtrlBreak", "F1", "F2", "Home", "Up", "PgUp", "Left", "Right", "End", "Down", "PgDn",
    "Ins", "Del", "CtrlLeft", "CtrlRight", "CtrlEnd", "CtrlPgDn", "CtrlHome", "CtrlPgUp",
    "AltR", "AltX", "Enter", "Backspace", "Tab", "Esc", "ShiftTab"])}


def ctrl(letter):
    return ord(letter) - 64


def seed(text=b"", keys=(), switches=0b111, window=(0, 77, 8, 13), size=800, max_lines=0,
         margin=76, line_length=200, tab=8, second=0):
    out = bytes([switches, *window, (size - 3) >> 8, (size - 3) & 0xFF, max_lines, margin,
                 line_length, tab, second])
    out += bytes([len(text) & 0xFF, len(text) >> 8]) + text + b"\x01"
    return out + bytes(keys)


def lines(n, width=6):
    return b"\xff".join((b"line %d" % i).ljust(width, b" ")[:width] for i in range(1, n + 1))


SEEDS = {
    "typing": seed(keys=b"abc" + bytes([KEY["Enter"]]) + b"def"),
    "wrap_margin_10": seed(text=b"  abcd efg", margin=10, size=40,
                           keys=bytes([KEY["End"]]) + b" hij klm nop qrs"),
    "full_buffer": seed(text=b"abcdefghi", size=12, keys=b"xy" + bytes([KEY["End"], 13])),
    "paging": seed(text=lines(40), keys=bytes([KEY["PgDn"], KEY["PgDn"], KEY["Down"],
                                               KEY["PgUp"], KEY["CtrlPgDn"], ctrl("W"),
                                               ctrl("Z"), KEY["CtrlHome"]])),
    "line_limit": seed(text=lines(10), max_lines=10,
                       keys=bytes([KEY["CtrlPgDn"], 13, ctrl("B"), KEY["AltR"]])),
    "long_lines": seed(text=b"z" * 300 + b"\xff" + b"x " * 60, size=500,
                       keys=bytes([KEY["Down"], KEY["Backspace"], KEY["End"], KEY["Del"],
                                   ctrl("Y")])),
    "control_keys": seed(text=b"ab cd", keys=bytes([ctrl("P"), ctrl("A"), ctrl("P"), 13,
                                                    ctrl("Q"), ctrl("Y"), ctrl("O"), ctrl("W"),
                                                    ctrl("T"), 9, KEY["Ins"], 9, ctrl("Q"),
                                                    ord("x")])),
    "lone_cr_lf": seed(text=b"a\rb\nc\xff\nd\r", keys=bytes([KEY["Down"], KEY["Backspace"],
                                                        KEY["Up"], KEY["End"], KEY["Del"],
                                                        ctrl("P"), 13])),
    "small_window_short_lines": seed(text=lines(8, 20), window=(30, 9, 3, 2), line_length=20,
                                     margin=15, keys=b"quick brown fox jumps" +
                                     bytes([KEY["Down"], ctrl("B")])),
    "read_only": seed(text=lines(20), switches=0b1111,
                      keys=b"x" + bytes([13, KEY["Del"], KEY["PgDn"], KEY["CtrlPgDn"]])),
    "second_call": seed(text=lines(5), second=3,
                        keys=bytes([KEY["Down"], ord("a"), KEY["Esc"], KEY["Ins"], ord("b")])),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
