"""qrkfind carries no write path: none of the operations that change records or memos
is linked into it. (Its link cannot take a write call at all, test_find_only_link.py; this
is the second check, on the engines' functions above the file system.)"""

import os
import re
import subprocess
import unittest

# Each name is matched as the whole qualified name of a function or as its last parts
# ("Table::WriteRecord" is storage::Table::WriteRecord), so that a namespace around them
# changes nothing.
FORBIDDEN = ["Table::WriteRecord", "Table::AppendRecord", "Table::PutField",
             "Table::MarkDeleted", "Table::CutUncountedTail", "AppendRun::Commit",
             "MemoFile::Create",
             "MemoFile::AppendText", "MemoFile::RewriteText", "MemoFile::WriteHeader",
             "EditMemo", "ComposeRecord", "AppendNewRecord", "SaveEditedRecord",
             "StoreNewRecord", "SaveShownEdit", "EnterFunction", "EditFunction",
             "RemoveFunction", "PrintFunction", "PackDataFiles",
             "JournalBatch::Commit", "Journal::Settle", "Journal::Empty", "RecoverJournal"]

# Read-path functions the find-only program must have: they show that the names are read
# as they are printed (a list that finds nothing forbidden because it finds nothing at all
# would prove nothing).
REQUIRED = ["FindFunction", "Table::ReadRecord", "Table::ReadRecordRun", "MemoFile::ReadText",
            "MemoFile::ReadSpan"]

SYMBOL = re.compile(r"^\S*\s+[TtWw]\s+(.*)$")


def function_name(text):
    """The qualified name of a demangled function: what stands before its parameters."""
    name = text.split("(", 1)[0]
    # A template function's return type stands before its name.
    if " " in name and "<" not in name:
        name = name.rsplit(" ", 1)[1]
    return name


def matches(name, wanted):
    return name == wanted or name.endswith("::" + wanted)


class FindOnlySymbols(unittest.TestCase):
    def test_no_write_path(self):
        program = os.path.join(os.environ["QRK_BIN"], "qrkfind")
        out = subprocess.run(["nm", "-C", program], check=True, capture_output=True,
                             text=True).stdout
        names = set()
        for line in out.splitlines():
            m = SYMBOL.match(line)
            if m and "(" in m.group(1):
                names.add(function_name(m.group(1)))
        for wanted in REQUIRED:
            self.assertTrue(any(matches(n, wanted) for n in names), wanted)
        linked = sorted({f for f in FORBIDDEN for n in names if matches(n, f)})
        self.assertEqual(linked, [])


if __name__ == "__main__":
    unittest.main()
