"""qrkfind carries no write path: none of the operations that change records or memos
is linked into it."""

import os
import re
import subprocess
import unittest

FORBIDDEN = ["WriteRecord", "AppendRecord", "PutField", "MarkDeleted", "RemoveRecord",
             "CreateMemoFile", "AppendMemoText", "RewriteMemoText", "WriteMemoHeader",
             "EditMemo", "PutFields", "RecheckRecord", "AppendRecordAndMemo",
             "SaveEditedRecord", "EnterFunction", "EditFunction", "RemoveFunction",
             "PrintFunction"]


class FindOnlySymbols(unittest.TestCase):
    def test_no_write_path(self):
        program = os.path.join(os.environ["QRK_BIN"], "qrkfind")
        out = subprocess.run(["nm", "-C", program], check=True, capture_output=True,
                             text=True).stdout
        names = set()
        for line in out.splitlines():
            m = re.match(r"^\S*\s+[TtWw]\s+(\w+)\(", line)
            if m:
                names.add(m.group(1))
        self.assertIn("FindFunction", names)
        self.assertEqual(sorted(names & set(FORBIDDEN)), [])


if __name__ == "__main__":
    unittest.main()
