"""A whole session of qrk in a real terminal, as a person would use it: enter a record
typing its memo in the editor and one imported from a file, find it, edit its model and
memo, print all records to a file, remove one; and two qrk programs on one data set,
where the second save of the same record is refused. The files are read back with the
independent dBASE reader dbfread and checked with qrkdb."""

import os
import subprocess
import tempfile
import unittest

from dbfread import DBF

from tmux_harness import MENU_END, Pane, binary


def qrkdb(directory, *args):
    return subprocess.run([binary("qrkdb"), *args], cwd=directory, capture_output=True,
                          text=True)


def records(directory):
    """(MODEL, MEMOFLD text) of every record, as dbfread reads them."""
    table = DBF(os.path.join(directory, "QRK.DBF"), encoding="cp437",
                char_decode_errors="strict")
    return [(r["MODEL"], r["MEMOFLD"]) for r in table]


def start(directory):
    pane = Pane([binary("qrk")], cwd=directory)
    pane.wait_for(MENU_END)
    return pane


def choose(pane, key, shows):
    pane.send_text(key)
    pane.wait_for(shows)


class Session(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory()
        self.dir = self.holder.name
        self.assertEqual(qrkdb(self.dir, "init").returncode, 0)

    def tearDown(self):
        self.holder.cleanup()

    def assert_clean(self):
        check = qrkdb(self.dir, "check")
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def enter_typed(self, pane, model, lines):
        choose(pane, "2", "Model:")
        pane.send_text(model)
        pane.send_keys("Enter")
        pane.wait_for("Memo Input Method")
        choose(pane, "S", "Input by Full Screen Editor, 4030 characters maximum.")
        for i, line in enumerate(lines):
            pane.send_text(line)
            if i + 1 < len(lines):
                pane.send_keys("Enter")
        pane.wait_for(lines[-1])
        pane.send_keys("Escape")
        pane.wait_for("Do you want to accept this entry? (Y/N)")

    def test_enter_find_edit_print_remove(self):
        with start(self.dir) as pane:
            # A record typed in the editor; the last line has no Enter after it.
            self.enter_typed(pane, "Widget 3000", ["A small widget.", "It is blue."])
            pane.send_text("Y")
            pane.wait_for("Y. Success! Record Count is now 1.")
            pane.wait_for(MENU_END)

            # A record imported from a file with LF line ends.
            with open(os.path.join(self.dir, "gadget.txt"), "w") as f:
                f.write("Gadget for the bench.\nNeeds two hands.\n")
            choose(pane, "e", "Model:")
            pane.send_text("Gadget 42")
            pane.send_keys("Enter")
            pane.wait_for("Memo Input Method")
            choose(pane, "i", "NAME OF FILE:")
            pane.send_text("nothere.txt")
            pane.send_keys("Enter")
            pane.wait_for("FILE NOT FOUND")
            pane.wait_for("NAME OF FILE:")
            pane.send_text("gadget.txt")
            pane.send_keys("Enter")
            lines = pane.wait_for("Needs two hands.")
            self.assertEqual(lines[8:10], ["Gadget for the bench.", "Needs two hands."])
            pane.wait_for("Do you want to accept this entry? (Y/N)")
            pane.send_text("y")
            pane.wait_for("y. Success! Record Count is now 2.")
            pane.wait_for(MENU_END)
            self.assertEqual(records(self.dir), [
                ("Widget 3000", "A small widget.\r\nIt is blue.\r\n"),
                ("Gadget 42", "Gadget for the bench.\r\nNeeds two hands.\r\n")])

            # Find it by its model.
            choose(pane, "1", "Which one? <M> Model or <D> Description search.")
            choose(pane, "M", "Please enter the model.")
            pane.send_text("Widget")
            pane.send_keys("Enter")
            lines = pane.wait_for("press a key to look for more...")
            screen = "\n".join(lines)
            self.assertIn("Widget 3000", screen)
            self.assertIn("It is blue.", screen)
            self.assertNotIn("Gadget", screen)
            pane.send_text(" ")
            pane.wait_for("finished, press a key to continue...")
            pane.send_text(" ")
            pane.wait_for(MENU_END)

            # Edit its model and memo; a refused number first.
            choose(pane, "3", "Type Record Number to edit:")
            pane.send_text("3")
            pane.send_keys("Enter")
            pane.wait_for("Record Number out of range.")
            pane.wait_until(lambda ls: "out of range" not in ls[5], what="the prompt again")
            pane.send_keys("BSpace")
            pane.send_text("1")
            pane.send_keys("Enter")
            lines = pane.wait_for(" New: Widget 3000")
            self.assertEqual(lines[6], " Old: Widget 3000")
            self.assertEqual(lines[8:10], ["A small widget.", "It is blue."])
            pane.send_keys(*["BSpace"] * 4)
            pane.send_text("4000")
            pane.send_keys("Enter")
            choose(pane, "Y", "Input by Full Screen Editor")
            pane.wait_for("It is blue.")
            pane.send_keys("C-NPage")
            pane.send_text("Now also in red.")
            pane.wait_for("Now also in red.")
            pane.send_keys("Escape")
            pane.wait_for("Do you want to accept this entry? (Y/N)")
            choose(pane, "Y", "Y   Success! Record edit saved.")
            pane.wait_for(MENU_END)
            self.assertEqual(records(self.dir)[0],
                             ("Widget 4000", "A small widget.\r\nIt is blue.\r\nNow also in red.\r\n"))
            self.assert_clean()

            # Print all records to a file.
            choose(pane, "5", "Select the Output Device")
            choose(pane, "F", "Enter a file name:")
            pane.send_text("list.txt")
            pane.send_keys("Enter")
            choose(pane, "A", MENU_END)
            with open(os.path.join(self.dir, "list.txt"), "rb") as f:
                listing = f.read().decode("utf-8")  # the pane's locale is UTF-8
            self.assertIn("Total Available Records are 2.", listing)
            self.assertIn("═" * 80, listing)
            self.assertIn("Widget 4000", listing)
            self.assertIn("Gadget 42", listing)

            # Remove the imported record.
            choose(pane, "4", "Type Record Number to remove:")
            pane.send_text("2")
            pane.send_keys("Enter")
            pane.wait_for("Are you sure you want to remove this record?")
            pane.send_text("Y")
            pane.wait_for("Success! Record marked, removed, repacked.")
            pane.wait_for(MENU_END)
            pane.send_keys("Escape")
            self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(records(self.dir),
                         [("Widget 4000", "A small widget.\r\nIt is blue.\r\nNow also in red.\r\n")])
        self.assert_clean()

    def test_two_programs_edit_the_same_record(self):
        add = subprocess.run([binary("qrkdb"), "add", "Shared model"], cwd=self.dir,
                             input=b"Shared memo.\r\n", capture_output=True)
        self.assertEqual(add.returncode, 0, add.stderr)
        with start(self.dir) as first, start(self.dir) as second:
            for pane, mark in ((first, " first"), (second, " second")):
                choose(pane, "3", "Type Record Number to edit:")
                pane.send_text("1")
                pane.send_keys("Enter")
                pane.wait_for(" New: Shared model")
                pane.send_text(mark)
                pane.send_keys("Enter")
                choose(pane, "N", "Do you want to accept this entry? (Y/N)")
            # The second program saves first; the first one's save is then refused.
            second.send_text("Y")
            second.wait_for("Success! Record edit saved.")
            first.send_text("Y")
            lines = first.wait_for("Someone changed your Record !")
            self.assertIn("Values Not Put into DBF !", "\n".join(lines))
            # The edit screen comes back with the other program's model.
            lines = first.wait_for(" Old: Shared model second", timeout=10)
            self.assertIn(" New: Shared model second", lines[21])
            self.assertEqual(records(self.dir), [("Shared model second", "Shared memo.\r\n")])
            first.send_keys("Escape")
            first.wait_for(MENU_END)
            for pane in (first, second):
                pane.wait_for(MENU_END)
                pane.send_keys("Escape")
                self.assertEqual(pane.wait_exit(), 0)
        self.assert_clean()


if __name__ == "__main__":
    unittest.main()
