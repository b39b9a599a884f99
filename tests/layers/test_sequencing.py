"""The sequencing check (scripts/check_sequencing.py) on small made-up sources: two side
effects in one argument list are reported wherever they stand, and what is sequenced is
not."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import check_sequencing  # noqa: E402

REPORTED = [
    "return FirstFailure(table.WriteRecord(n, image), lock.Unlock());",
    "const Status s = storage::FirstFailure(memo.Sync(), table.Sync());",
    "EXPECT_EQ(a->Write(0, x), b->Close());",
    "Keep(files.Rename(a, b),\n     files.SyncDirectory());",
    "f(lock.Finish(t.WriteRecord(1, r)), other.Unlock());",
    "g(std::max(a.AppendText(x).ok(), 1), b.Truncate(0));",
]
SEQUENCED = [
    "return lock.Finish(table.WriteRecord(n, image));",   # nested: the inner call first
    "const Status s = FirstFailure(written, closed);",     # named values
    "Step(memo, [&] { return memo.AppendText(x); }, other.Close());",  # a lambda's body
    "Pair p{a.Write(), b.Close()};",                       # a braced list is in order
    "if (IsOk(f.Unlock(o, l)) || IsOk(f.Unlock(o, l))) return;",
    "h(std::min(a.Size(), b.Size()));",                    # no side effect
    'Log("a.Write(), b.Close()", 2); // f(a.Write(), b.Close())',
]


class Sequencing(unittest.TestCase):
    def test_two_side_effects_in_one_argument_list_are_reported(self):
        for source in REPORTED:
            with self.subTest(source=source):
                self.assertEqual(len(check_sequencing.findings(source)), 1)

    def test_sequenced_steps_are_not(self):
        for source in SEQUENCED:
            with self.subTest(source=source):
                self.assertEqual(check_sequencing.findings(source), [])

    def test_the_line_of_the_call(self):
        found = check_sequencing.findings("int a;\n\nf(x.Write(),\n  y.Unlock());\n")
        self.assertEqual([(line, name) for line, name, _ in found], [(3, "f")])


if __name__ == "__main__":
    unittest.main()
