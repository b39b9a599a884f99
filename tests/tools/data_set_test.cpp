// qrkdb's library: an empty data set as init makes it, and the problems check reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/second_user.h"
#include "tools/data_set.h"

using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::FillDataSet;
using tools::GeneratedMemo;
using tools::GeneratedModel;
using tools::InitDataSet;
using tools::ReadMemoOfRecord;
using tools::RecordWithMemo;
using tools::WalkRecords;

namespace {

using storage::FileOp;
using storage::Status;

// Compares the new table byte for byte with a header built here by hand, so a changed layout shows
// even if the engine's own reader would accept it; then opens and checks the same files through
// the library.
TEST(InitDataSet, MakesTheEmptyFiles) {
  TempDir dir;
  storage::FaultyFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
  const std::string dbf = ReadFileBytes(dir / Dbf);
  // 98 bytes is a header with no records: 32 bytes of fixed header, two field descriptors of 32
  // bytes each, the 0x0D that ends them, and the 0x1A end byte (32 + 64 + 1 + 1). The size is
  // asserted first, so a short file stops the test here.
  ASSERT_EQ(dbf.size(), 98u);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Every byte, written out by hand: the date of today, no records, header length 97,
  // record length 83, the code page 437 mark at byte 29, MODEL C 72, MEMOFLD M 10.
  std::string expected = std::string("\x83\0\0\0", 4) + std::string("\0\0\0\0\x61\0\x53\0", 8) +
                         std::string(17, '\0') + "\x01" + std::string(2, '\0');
  // tm_year counts from 1900, so the year 2030 gives 130, which fits the header's one year byte.
  // tm_mon counts from 0, hence the + 1 on the next line.
  expected[1] = static_cast<char>(local.tm_year % 256);
  expected[2] = static_cast<char>(local.tm_mon + 1);
  expected[3] = static_cast<char>(local.tm_mday);
  // A descriptor is 32 bytes: 17 here (an 11-byte name, the type letter, four zero bytes, the
  // length) and 15 zeros. The length argument is needed because the literal holds zero bytes, at
  // the first of which a plain C string would end.
  expected += std::string("MODEL\0\0\0\0\0\0C\0\0\0\0\x48", 17) + std::string(15, '\0');
  expected += std::string("MEMOFLD\0\0\0\0M\0\0\0\0\x0a", 17) + std::string(15, '\0');
  expected += "\x0d\x1a";
  EXPECT_EQ(dbf, expected);
  const std::string dbt = ReadFileBytes(dir / Dbt);
  // Block 0 takes 512 bytes, and one end byte follows it. Byte 0 holds the low byte of the next
  // free block, 1 in a memo file without memos.
  ASSERT_EQ(dbt.size(), 513u);
  EXPECT_EQ(dbt[0], 1);
  EXPECT_EQ(dbt[512], '\x1a');

  storage::Result<storage::Table> t =
      storage::Table::Open(files, dir / Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->Count(), 0u);
  EXPECT_EQ(t->Close(), Status::Ok);
  std::vector<std::string> problems;
  // The check returns true just when it has nothing to report, so the result and the empty list
  // must agree.
  EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  EXPECT_TRUE(problems.empty());
}

// A data set reported made survives a power cut: both files and the directory synced.
TEST(InitDataSet, SyncsBothFilesAndTheDirectory) {
  TempDir dir;
  storage::FaultyFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
  // One sync for the table and one for the memo file. The directory sync counted on the next line
  // is what makes the new names themselves last, since syncing a file does not cover its directory
  // entry.
  EXPECT_EQ(files.Calls(FileOp::Sync), 2);
  EXPECT_EQ(files.Calls(FileOp::SyncDirectory), 1);
}

TEST(InitDataSet, NeverOverwrites) {
  // Either name being taken must refuse the whole init, so each is tried alone with the other one
  // free.
  for (const std::string& existing : {Dbf, Dbt}) {
    SCOPED_TRACE(existing);
    TempDir dir;
    storage::FaultyFileSystem files;
    WriteFileBytes(dir / existing, "precious");
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), Status::FileExists);
    EXPECT_NE(message.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir / existing), "precious");
    const std::string& other = existing == Dbf ? Dbt : Dbf;
    // The free name must stay free too: a refusal caused by QRK.DBT may not leave a new QRK.DBF
    // behind, nor the other way round.
    EXPECT_FALSE(files.Exists(dir / other));
  }
}

// What an init cut off by a power loss leaves (no QRK.DBF; a QRK.DBT that holds part of an
// empty memo file, the rest zeros; the table under its work name) is made again by the next
// init; a QRK.DBT that holds anything else stays, and the init is refused.
TEST(InitDataSet, MakesAgainWhatACutOffInitLeft) {
  // The bytes come from the engine's own empty memo file, so these cases follow its layout. Each
  // variant below differs from it in one place.
  const auto empty = storage::MemoFile::EmptyBytes();
  const std::string whole(empty.begin(), empty.end());
  std::string torn = whole;
  torn[0] = '\0';  // its first sector lost
  std::string other = whole;
  // Just the low byte of the next free block changes, from 1 to 2. No memo text is in the file,
  // yet this number alone must make the init leave it alone.
  other[0] = '\2';  // names block 2 the next free one: a description may be in block 1
  const struct {
    const char* what;
    std::string memo;
    // Present in two of the cases that succeed, to show that a leftover work table neither blocks
    // the new init nor outlives it.
    bool workTable;  // QRK.DBF.part beside it
    Status status;
  } cases[] = {
      {"an empty memo file", whole, true, Status::Ok},
      {"a memo file of no bytes yet", "", false, Status::Ok},
      {"an empty memo file in part", torn, true, Status::Ok},
      {"a memo file past block 0", whole + "x", false, Status::FileExists},
      {"another next free block", other, false, Status::FileExists},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / Dbt, c.memo);
    if (c.workTable) WriteFileBytes(dir / "QRK.DBF.part", "part of a table");
    storage::FaultyFileSystem files;
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), c.status) << message;
    // A made-again data set has to pass the full check, and the old work table must be gone, not
    // merely ignored.
    if (IsOk(c.status)) {
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
      EXPECT_FALSE(files.Exists(dir / "QRK.DBF.part"));
    } else {
      // On a refusal the memo file must keep its exact bytes, and no table may appear beside it.
      EXPECT_EQ(ReadFileBytes(dir / Dbt), c.memo);
      EXPECT_FALSE(files.Exists(dir / Dbf));
    }
  }
}

// A link at either name, dangling or naming a file, is never followed: not before the
// init (the name is taken), and not when it appears at any moment of it (each create,
// write and close in turn). The file a link names never changes, nor comes into being.
TEST(InitDataSet, LinksAtTheNamesAreNeverFollowed) {
  // The operations at whose calls the link may turn up. Unlink is among them because removing a
  // file by name is also a moment when a link could have taken the place of the file meant.
  constexpr FileOp Ops[] = {FileOp::Create, FileOp::Write, FileOp::Close, FileOp::Unlink};
  struct Plant {
    const std::string& name;
    const char* target;  // relative to the directory
  };
  // Both names are tried with a target that exists, which an init following the link would
  // overwrite, and with one that does not, which it would create.
  const Plant plants[] = {{Dbf, "private/precious"},
                          {Dbt, "private/precious"},
                          {Dbf, "private/none"},
                          {Dbt, "private/none"}};
  for (const Plant& plant : plants) {
    for (FileOp op : Ops) {
      // 1 and 2 plant the link at the first or second call of the operation. With 0 the operation
      // plays no part, so that case simply repeats for each one.
      for (int nth = 0; nth <= 2; ++nth) {  // 0: planted before the init
        SCOPED_TRACE(plant.name + " -> " + plant.target + ", call " + std::to_string(nth) +
                     " of op " + std::to_string(static_cast<int>(op)));
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "private").c_str(), 0700), 0);
        WriteFileBytes(dir / "private/precious", "precious");
        const std::string link = dir / plant.name, target = dir / plant.target;
        bool planted = false;
        // symlink fails when the name is already taken, and the hook does not run if the init
        // makes fewer than nth such calls. planted stays false in both cases, and the checks below
        // depend on knowing which happened.
        const auto put = [&] { planted = symlink(target.c_str(), link.c_str()) == 0; };
        storage::FaultyFileSystem files;
        if (nth == 0) {
          put();
        } else {
          files.ArmCall(op, nth, put);
        }
        std::string message;
        const Status status = InitDataSet(files, dir.path, message);
        EXPECT_EQ(ReadFileBytes(dir / "private/precious"), "precious");
        EXPECT_FALSE(files.Exists(dir / "private/none"));
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it. A link that was planted must
        // still be there as a link: the init's cleanup may remove its own files but not this one.
        if (planted) {
          EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        }
        // Success and a planted link exclude each other here: the check above wants a link at that
        // name, and the one below wants a regular file at both names. An init that reported Ok
        // over a link would therefore fail the test.
        if (IsOk(status)) {
          // Made before the link came: both files are whole and plain.
          for (const std::string& name : {Dbf, Dbt}) {
            EXPECT_TRUE(lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << name;
          }
          std::vector<std::string> problems;
          EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
        } else {
          // The link is the one obstacle in this test, so a failure without it would have some
          // other cause. The message must also name the file whose name the link took.
          EXPECT_TRUE(planted);
          EXPECT_NE(message.find(plant.name + " already exists; nothing was created."),
                    std::string::npos)
              << message;
          const std::string& other = plant.name == Dbf ? Dbt : Dbf;
          EXPECT_FALSE(files.Exists(dir / other)) << "a file of the failed init stayed";
        }
      }
    }
  }
}

// The same links put there by a user who may write the directory but not the files they
// name; the owner of those files runs the init.
TEST(InitDataSet, LinksPlantedByAnotherUserChangeNothing) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "private").c_str(), 0700), 0);
  WriteFileBytes(dir / "private/precious", "precious");
  // The directory is opened to everyone for the planting, while private stays at 0700, so the
  // second user can put links beside the files but cannot reach what they name.
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  const std::string path = dir.path;
  const SecondUserRun planting = RunAsSecondUser([&path] {
    // One link of each kind: QRK.DBF dangles, and QRK.DBT names a file that exists. The targets
    // are absolute paths, which need not be reachable for symlink to succeed.
    const bool planted =
        symlink((path + "/private/none").c_str(), (path + "/" + Dbf).c_str()) == 0 &&
        symlink((path + "/private/precious").c_str(), (path + "/" + Dbt).c_str()) == 0;
    return std::string(planted ? "planted" : "refused");
  });
  // The directory is closed again before the skip below, so the mode is put back whether or not a
  // second user was available.
  ASSERT_EQ(chmod(dir.path.c_str(), 0700), 0);
  if (!planting.ran) GTEST_SKIP() << "no second user: " << planting.whyNot;
  ASSERT_EQ(planting.output, "planted");
  storage::FaultyFileSystem files;
  std::string message;
  EXPECT_EQ(InitDataSet(files, dir.path, message), Status::FileExists);
  // Both names are taken, and the message names QRK.DBF. The whole text is compared, so a change
  // of wording or of which name is reported first shows here.
  EXPECT_EQ(message, dir / Dbf + " already exists; nothing was created.");
  EXPECT_EQ(ReadFileBytes(dir / "private/precious"), "precious");
  EXPECT_FALSE(files.Exists(dir / "private/none"));
}

// The writing commands open the data files through the same file layer: a table or memo
// file that is a link is refused, and what it names is left as it was.
TEST(FillDataSet, RefusesDataFilesThatAreLinks) {
  for (const std::string& linked : {Dbf, Dbt}) {
    SCOPED_TRACE(linked);
    TempDir dir;
    storage::FaultyFileSystem files;
    std::string message;
    ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
    // The real file is moved aside and linked back, so its contents are still valid and the link
    // is the one reason left to refuse it.
    ASSERT_EQ(rename((dir / linked).c_str(), (dir / "elsewhere").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / linked).c_str()), 0);
    const std::string before = ReadFileBytes(dir / "elsewhere");
    EXPECT_EQ(FillDataSet(files, dir.path, 1, 3, 100), Status::SymbolicLink);
    // A fill adds records and memos, so bytes that stay equal show that the refusal came before
    // anything was written through the link.
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), before);
  }
}

// Each create, write and close of an init made to fail in turn.
TEST(InitDataSet, FailedStepRemovesWhatItMade) {
  // A first run without faults counts the calls of each operation, and each call becomes one step
  // to fail. The list thus follows the init's real sequence instead of a copy of it kept here.
  std::vector<std::pair<FileOp, int>> steps;
  {
    TempDir dir;
    storage::FaultyFileSystem files;
    std::string message;
    ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
    for (FileOp op : {FileOp::Create, FileOp::Write, FileOp::Sync, FileOp::Close, FileOp::Rename,
                      FileOp::SyncDirectory}) {
      for (int n = 1; n <= files.Calls(op); ++n) steps.emplace_back(op, n);
    }
  }
  // Three creates and closes (the table, the memo file, the journal), two writes and
  // syncs, the table's rename into place and the directory's sync.
  ASSERT_EQ(steps.size(), 12u);
  for (const auto& [op, nth] : steps) {
    SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth));
    TempDir dir;
    storage::FaultyFileSystem files;
    // The same status is injected whichever operation fails, so the init must hand it on
    // unchanged, and its message must carry that status's number, 101.
    files.ArmFault(op, nth, storage::FaultAction::Fail, Status::ShortWrite);
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), Status::ShortWrite);
    EXPECT_NE(message.find("(Error #101)"), std::string::npos) << message;
    // Faults are cleared before looking at the directory, so that an armed one cannot affect the
    // checks themselves.
    files.ClearFaults();
    EXPECT_FALSE(files.Exists(dir / Dbf));
    EXPECT_FALSE(files.Exists(dir / Dbt));
    EXPECT_FALSE(files.Exists(dir / std::string(storage::DataJournalName)));
    // The table is written under this name before its rename, so a failure before or at the rename
    // must remove the work file as well as the final names.
    EXPECT_FALSE(files.Exists(dir / "QRK.DBF.part"));
  }
}

// Data sets with one fault each (or none), and the lines check reports for them.
struct CheckCase {
  const char* what;
  // The two files are described here and turned into bytes by MakeTable and MakeMemoFile when the
  // case runs. Faults a description cannot express are made by damage afterwards.
  TableSpec table;
  MemoSpec memo;
  std::vector<std::string> problems;                             // exactly, in order
  std::function<void(std::string&)> damage = nullptr;            // done to the table's bytes
  std::vector<std::pair<std::string, std::string>> others = {};  // further files: name, bytes
};

// A table with the application's two fields. The count is left unset and then agrees with the
// records given; cases that need a lying header set it themselves.
TableSpec Qrk(std::vector<std::string> records) {
  TableSpec t;
  t.fields = QrkFields();
  t.records = std::move(records);
  return t;
}

// Each memo is a block number and the exact bytes stored from there on. The end byte must be part
// of the text, since a case leaves it out on purpose. Nothing here makes nextFree agree with the
// memos.
MemoSpec Memo(int32_t nextFree, std::vector<std::pair<int, std::string>> memos) {
  MemoSpec m;
  m.nextFree = nextFree;
  m.memos = std::move(memos);
  return m;
}

// Matches ThreeMemos: records A, B and C name blocks 1, 2 and 3, and the next free block is 4.
// Cases built on the pair are sound except for the fault they add.
TableSpec ThreeRecords() {
  return Qrk({QrkRecord("A", "1"), QrkRecord("B", "2"), QrkRecord("C", "3")});
}
MemoSpec ThreeMemos() { return Memo(4, {{1, "a\x1a"}, {2, "b\x1a"}, {3, "c\x1a"}}); }

// Overwrites the two-byte, low-byte-first header length at byte 8 and moves nothing else, so the
// header claims a length the file does not have. The length is captured by value because the
// returned function outlives this call.
std::function<void(std::string&)> HeaderLength(uint16_t length) {
  return [length](std::string& t) { PutLe(t, 8, length, 2); };
}
std::function<void(std::string&)> CutTo(size_t size) {
  return [size](std::string& t) { t.resize(size); };
}

TEST(CheckDataSet, ReportsEachProblem) {
  // With its end byte the memo is 601 bytes, one block of 512 and part of a second. The overlap
  // cases and the one with a next free block of 2 rest on this.
  const std::string long600 = std::string(600, 'x') + "\x1a";  // blocks 1 and 2
  TableSpec badVersion = Qrk({});
  badVersion.version = 0x04;
  // The header claims 5 records where the file holds 3. The case of a committed pack uses it too:
  // the count would be reported if the table were looked at.
  TableSpec countBeyond = ThreeRecords();
  countBeyond.count = 5;
  // A record is its flag byte and its fields: 1 + 50 + 10 = 61, with MEMOFLD starting at byte 51.
  // One short field therefore gives three problems: the record length, MODEL itself and the place
  // of MEMOFLD.
  TableSpec otherLayout;
  otherLayout.fields = {{"MODEL", 'C', 50}, {"MEMOFLD", 'M', 10}};
  // Lengths and offsets are those qrk needs, so the type is the single problem. In the next layout
  // the 8-byte field also makes the record 81 bytes instead of 83.
  TableSpec memoOfTypeC;
  memoOfTypeC.fields = {{"MODEL", 'C', 72}, {"MEMOFLD", 'C', 10}};
  TableSpec shortMemoField;
  shortMemoField.fields = {{"MODEL", 'C', 72}, {"MEMOFLD", 'M', 8}};
  TableSpec noModel;
  noModel.fields = {{"NAME", 'C', 72}, {"MEMOFLD", 'M', 10}};
  // Two records are written but one is counted. The 84 bytes left over are the second record, 83
  // bytes, and the end byte.
  TableSpec uncounted = Qrk({QrkRecord("A", "1"), QrkRecord("B", "2")});
  uncounted.count = 1;
  TableSpec fiveEndBytes = Qrk({QrkRecord("A", "1")});
  TableSpec padded = Qrk({QrkRecord("A", "1")});
  // The descriptors end at byte 97, so 31 bytes of padding follow. Zeros there are accepted; one
  // case puts an x at byte 120, within the padding, and is reported.
  padded.headerLength = 128;
  fiveEndBytes.tail = "\x1a\x1a\x1a\x1a\x1a";
  // This table is 97 + 83 + 1 = 181 bytes long. Cut to 120 bytes, it keeps its header but ends
  // inside its record, which makes the table that qrk cannot finish a pack from.
  const std::string packedTable = MakeTable(Qrk({QrkRecord("B", "1")}));
  const std::string ended = "Temp.DBF: left by a pack cut off after its commit, but ";
  const std::string noFinish =
      ", so qrk cannot finish the pack; if nothing else is reported, the pack never changed "
      "the table: remove ";
  const std::string beforeCommit =
      ": left by a pack cut off before its commit; the data set is as it was before that pack: "
      "remove ";

  // Some numbers, traced. Cut to 97 + 2 * 83 + 40 = 303 bytes, two whole records remain. With
  // header length 98 the record is read one byte late, so the A of its model (0x41) stands where
  // the flag should be. Next free block 2147483640 leaves 7 blocks, 3584 bytes; the text and its
  // end byte must stay below that, so 3582 is the longest. The longest memo, 4095 bytes, takes 9
  // blocks by the same rule, and 2147483638 is the last value that leaves them.
  const CheckCase cases[] = {
      {"sound",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "3")}),
       Memo(4, {{1, long600}, {3, "b\x1a"}}),
       {}},
      {"foreign memos with two end bytes",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "2")}),
       Memo(3, {{1, "a\x1a\x1a"}, {2, "b\x1a\x1a"}}),
       {}},
      {"five end bytes after the last record, as an append leaves them",
       fiveEndBytes,
       Memo(2, {{1, "a\x1a"}}),
       {}},
      {"the longest memo qrk keeps",
       Qrk({QrkRecord("A", "1")}),
       Memo(9, {{1, std::string(4095, 'x') + "\x1a"}}),
       {}},
      {"room for the longest memo at the end of the block numbers",
       Qrk({}),
       Memo(2147483638, {}),
       {}},

      // Files the engines refuse, and headers that lie.
      {"version",
       badVersion,
       Memo(1, {}),
       {"QRK.DBF: not a dBASE III table, or a layout the engine refuses (Error #501)"}},
      {"count beyond the file",
       countBeyond,
       ThreeMemos(),
       {"QRK.DBF: header counts 5 records but the file holds only 3"}},
      {"cut inside a record",
       ThreeRecords(),
       ThreeMemos(),
       {"QRK.DBF: header counts 3 records but the file holds only 2"},
       CutTo(97 + 2 * 83 + 40)},
      {"cut between records",
       ThreeRecords(),
       ThreeMemos(),
       {"QRK.DBF: header counts 3 records but the file holds only 2"},
       CutTo(97 + 2 * 83)},
      {"cut inside the header, before the 0x0D",
       Qrk({}),
       Memo(1, {}),
       {"QRK.DBF: the file ends inside its header (96 of 97 bytes)"},
       CutTo(96)},
      {"header length 98",
       Qrk({QrkRecord("A", "1")}),
       Memo(2, {{1, "a\x1a"}}),
       {"QRK.DBF: header length 98, but the 2 field descriptors end at byte 97",
        "record 1: deletion flag 0x41 is neither blank nor '*'"},
       HeaderLength(98)},
      {"a header padded with zeros, as other writers leave it",
       padded,
       Memo(2, {{1, "a\x1a"}}),
       {}},
      {"a padded header with a byte that is not zero",
       padded,
       Memo(2, {{1, "a\x1a"}}),
       {"QRK.DBF: header length 128, but the 2 field descriptors end at byte 97"},
       [](std::string& t) { t[120] = 'x'; }},
      {"header length 200",
       Qrk({QrkRecord("A", "1")}),
       Memo(2, {{1, "a\x1a"}}),
       {"QRK.DBF: the file ends inside its header (181 of 200 bytes)"},
       HeaderLength(200)},
      {"header length 65535",
       Qrk({QrkRecord("A", "1")}),
       Memo(2, {{1, "a\x1a"}}),
       {"QRK.DBF: the file ends inside its header (181 of 65535 bytes)"},
       HeaderLength(65535)},
      {"no 0x0D after the descriptors",
       Qrk({}),
       Memo(1, {}),
       {"QRK.DBF: no 0x0D after the 2 field descriptors (byte 96)"},
       [](std::string& t) { t[96] = ' '; }},
      {"uncounted tail",
       uncounted,
       Memo(3, {{1, "a\x1a"}, {2, "b\x1a"}}),
       {"QRK.DBF: 84 bytes (1 whole record) after the last counted record are not counted in the "
        "header: an append was cut off before it counted its record"}},

      // Layouts the programs refuse.
      {"layout",
       otherLayout,
       Memo(1, {}),
       {"QRK.DBF: record length 61; qrk needs 83",
        "QRK.DBF: MODEL is 50 bytes long; qrk needs MODEL C 72 at byte 1",
        "QRK.DBF: MEMOFLD is at byte 51; qrk needs MEMOFLD M 10 at byte 73"}},
      {"MEMOFLD of type C",
       memoOfTypeC,
       Memo(1, {}),
       {"QRK.DBF: MEMOFLD is of type C; qrk needs MEMOFLD M 10 at byte 73"}},
      {"MEMOFLD of 8 bytes",
       shortMemoField,
       Memo(1, {}),
       {"QRK.DBF: record length 81; qrk needs 83",
        "QRK.DBF: MEMOFLD is 8 bytes long; qrk needs MEMOFLD M 10 at byte 73"}},
      {"no MODEL",
       noModel,
       Memo(1, {}),
       {"QRK.DBF: no field MODEL; qrk needs MODEL C 72 at byte 1"}},

      // Records and memos.
      {"block text",
       Qrk({QrkRecord("A", "   abc    ")}),
       Memo(1, {}),
       {"record 1: MEMOFLD '   abc    ' is not a block number"}},
      {"signed block text",
       Qrk({QrkRecord("A", "-1")}),
       Memo(1, {}),
       {"record 1: MEMOFLD '        -1' is not a block number"}},
      {"block past the next free block",
       Qrk({QrkRecord("A", "5")}),
       Memo(2, {{1, "a\x1a"}}),
       {"record 1: memo block 5 is at or past the next free block 2"}},
      {"memo without its end byte",
       Qrk({QrkRecord("A", "1")}),
       Memo(3, {{1, "abc"}}),
       {"record 1: memo at block 1 has no end byte before the end of the file"}},
      {"memo longer than qrk keeps",
       Qrk({QrkRecord("A", "1")}),
       Memo(10, {{1, std::string(4096, 'x') + "\x1a"}}),
       {"record 1: memo at block 1 is 4096 bytes long; qrk keeps only the first 4095"}},
      {"two records, one memo",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "1")}),
       Memo(2, {{1, "a\x1a"}}),
       {"records 1 and 2: memos overlap (blocks 1-1 and 1-1)"}},
      {"memo running into the next",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "2")}),
       Memo(4, {{1, long600}, {2, "b\x1a"}}),
       {"records 1 and 2: memos overlap (blocks 1-2 and 2-2)"}},
      {"next free block inside the last memo",
       Qrk({QrkRecord("A", "1")}),
       Memo(2, {{1, long600}}),
       {"QRK.DBT: next free block 2 is before the end of the last memo (block 2)"}},
      {"next free block 0", Qrk({}), Memo(0, {}), {"QRK.DBT: next free block 0 is below 1"}},
      {"next free block at the limit",
       Qrk({}),
       Memo(2147483647, {}),
       {"QRK.DBT: next free block 2147483647 is at the limit of the block numbers (2147483647): "
        "no description can be appended"}},
      {"next free block near the limit",
       Qrk({}),
       Memo(2147483640, {}),
       {"QRK.DBT: next free block 2147483640 is at the limit of the block numbers (2147483647): "
        "only descriptions of up to 3582 bytes can be appended"}},
      {"deletion flag",
       Qrk({QrkRecord("A", "1", '?')}),
       Memo(2, {{1, "a\x1a"}}),
       {"record 1: deletion flag 0x3F is neither blank nor '*'"}},
      {"marked records are not checked", Qrk({QrkRecord("A", "abc", '*')}), Memo(1, {}), {}},
      {"several at once",
       Qrk({QrkRecord("A", "x"), QrkRecord("B", "7")}),
       Memo(1, {}),
       {"record 1: MEMOFLD '         x' is not a block number",
        "record 2: memo block 7 is at or past the next free block 1"}},

      // What a cut-off pack left.
      {"a new memo file before the commit",
       ThreeRecords(),
       ThreeMemos(),
       {"Temp.DBT" + beforeCommit + "Temp.DBT (qrk removes it when it next starts)"},
       nullptr,
       {{TempDbt, MakeMemoFile(Memo(2, {{1, "b\x1a"}}))}}},
      {"a packed table before the commit",
       ThreeRecords(),
       ThreeMemos(),
       {"Temp.DBX" + beforeCommit + "Temp.DBX (qrk removes it when it next starts)"},
       nullptr,
       {{TempDbx, packedTable}}},
      {"committed: qrk finishes it, and the table is not looked at",
       countBeyond,
       ThreeMemos(),
       {"Temp.DBF: a pack was cut off after its commit; qrk finishes it when it next starts "
        "(check again after that)"},
       nullptr,
       {{TempDbf, packedTable}, {TempDbt, MakeMemoFile(Memo(2, {{1, "b\x1a"}}))}}},
      {"table copied: qrk finishes it",
       ThreeRecords(),
       ThreeMemos(),
       {"Temp.DBF: a pack was cut off after it copied the table; qrk finishes it when it next "
        "starts (check again after that)"},
       nullptr,
       {{TempDbf, ""}, {TempDbt, MakeMemoFile(Memo(2, {{1, "b\x1a"}}))}}},
      {"committed without its new memo file",
       ThreeRecords(),
       ThreeMemos(),
       {ended + "its new memo file Temp.DBT is missing" + noFinish + "Temp.DBF"},
       nullptr,
       {{TempDbf, packedTable}}},
      {"committed, but not a whole table",
       ThreeRecords(),
       ThreeMemos(),
       {ended + "it is not a complete table (Error #501)" + noFinish +
        "Temp.DBF, Temp.DBT and Temp.DBX"},
       nullptr,
       {{TempDbf, packedTable.substr(0, 120)},
        {TempDbt, MakeMemoFile(Memo(1, {}))},
        {TempDbx, packedTable}}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string table = MakeTable(c.table);
    // Damage is done to the finished bytes, after MakeTable has written a consistent header, so
    // each case can break one thing and leave the rest as it was.
    if (c.damage) c.damage(table);
    WriteFileBytes(dir / Dbf, table);
    WriteFileBytes(dir / Dbt, MakeMemoFile(c.memo));
    for (const auto& [name, bytes] : c.others) WriteFileBytes(dir / name, bytes);
    storage::FaultyFileSystem files;
    // With the data directory set, the files are passed by bare name, and the expected lines can
    // start with QRK.DBF instead of a temporary path that changes with each run.
    ASSERT_EQ(files.SetDataDirectory(dir.path), Status::Ok);
    std::vector<std::string> problems;
    EXPECT_EQ(CheckDataSet(files, Dbf, Dbt, problems), c.problems.empty());
    // Checking is read-only, even for a cut-off pack that qrk itself would finish or clear away at
    // its next start.
    EXPECT_EQ(files.Calls(FileOp::Write), 0);
    // The whole list is compared in order, so an extra line, such as a second report of the same
    // fault, fails the case as surely as a missing one.
    EXPECT_EQ(problems, c.problems);
  }
}

TEST(CheckDataSet, MissingFiles) {
  TempDir dir;
  storage::FaultyFileSystem files;
  std::vector<std::string> problems;
  // Both files are missing and both must be reported: the first failure to open may not end the
  // check. The paths appear in the messages as they were passed in.
  EXPECT_FALSE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  EXPECT_EQ(problems,
            (std::vector<std::string>{dir / Dbf + ": cannot be opened (no such file, Error #2)",
                                      dir / Dbt + ": cannot be opened (no such file, Error #2)"}));
}

TEST(DumpDataSet, ListsRecordsAndMemoLengths) {
  TempDir dir;
  storage::FaultyFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  ASSERT_EQ(FillDataSet(files, dir.path, 1, 3, 600), Status::Ok);
  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, dir / Dbf, dir / Dbt, entries), Status::Ok);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].number, 3u);
  EXPECT_EQ(entries[2].flag, ' ');
  EXPECT_EQ(entries[2].model, GeneratedModel(3));
  // A memo of 600 bytes and its end byte take two blocks, so the three memos start at blocks 1, 3
  // and 5. The block is given as the field's text, right-aligned in its 10 characters, not as a
  // number.
  EXPECT_EQ(entries[2].block, "         5");
  EXPECT_EQ(entries[2].memoLength, 600);
  std::string text;
  ASSERT_EQ(ReadMemoOfRecord(files, dir / Dbf, dir / Dbt, 2, text), Status::Ok);
  EXPECT_EQ(text, GeneratedMemo(2, 600));
  // The generated text ends in a line break that counts towards its 600 bytes, and reading must
  // not trim it.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The memos a listing measures and a read gives whole, as other programs may leave them.
TEST(ReadMemoOfRecord, WholeTextsAsStored) {
  struct MemoCase {
    const char* what;
    std::string block;   // MEMOFLD
    std::string stored;  // the memo file's bytes from block 1 on
    // The length excludes the end byte. It is -1 where the memo cannot be read at all, which keeps
    // that apart from an empty memo, whose length is 0.
    int64_t length;      // what the listing says
    Status read;
    std::string text;
  };
  const std::string long5000(5000, 'x');
  // The first end byte ends a memo, so a second one is not part of the text. A zero byte does not
  // end it, hence the explicit lengths. A text that runs to the end of the file is given as far as
  // it goes, although the check reports it as a problem.
  const MemoCase cases[] = {
      {"empty", "1", "\x1a", 0, Status::Ok, ""},
      {"one byte", "1", "a\x1a", 1, Status::Ok, "a"},
      {"longer than qrk keeps", "1", long5000 + "\x1a", 5000, Status::Ok, long5000},
      {"two end bytes", "1", "ab\x1a\x1a", 2, Status::Ok, "ab"},
      {"a zero byte inside", "1", std::string("a\0b\x1a", 4), 3, Status::Ok,
       std::string("a\0b", 3)},
      {"no end byte before the end of the file", "1", "abc", 3, Status::Ok, "abc"},
      {"no block number", "x", "a\x1a", -1, Status::NoField, ""},
      {"block 0", "0", "a\x1a", -1, Status::NoField, ""},
      {"past the end of the file", "9", "a\x1a", -1, Status::ShortRead, ""},
  };
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    storage::FaultyFileSystem files;
    WriteFileBytes(dir / Dbf, MakeTable(Qrk({QrkRecord("A", c.block)})));
    // The next free block, 20, is above every block number used here, so block 9 fails because the
    // file ends before it and not because it is past the next free one.
    WriteFileBytes(dir / Dbt, MakeMemoFile(Memo(20, {{1, c.stored}})));
    std::vector<DumpEntry> entries;
    // One unreadable memo does not fail the listing: the record is still listed, with -1 as its
    // memo length.
    ASSERT_EQ(DumpDataSet(files, dir / Dbf, dir / Dbt, entries), Status::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].memoLength, c.length);
    // Text is put in beforehand so that a failed read must be seen to empty it; a caller may not
    // mistake old text for the memo.
    std::string text = "left from before";
    EXPECT_EQ(ReadMemoOfRecord(files, dir / Dbf, dir / Dbt, 1, text), c.read);
    EXPECT_EQ(text, c.text);
    int walked = 0;
    // The walk must agree with the single read in status and text. A memo that cannot be read is
    // told through memoRead, while the walk itself still ends with Ok.
    EXPECT_EQ(WalkRecords(files, dir / Dbf, dir / Dbt,
                          [&](const RecordWithMemo& r) {
                            ++walked;
                            EXPECT_EQ(r.memoRead, c.read);
                            EXPECT_EQ(r.memo, c.text);
                            return true;
                          }),
              Status::Ok);
    // Without this count, a walk that skipped the record would pass, since the checks inside the
    // callback would not run.
    EXPECT_EQ(walked, 1);
  }
}

// The records are read by the application's layout: a table of another is refused, as the
// programs refuse it.
TEST(ReadMemoOfRecord, OtherLayoutsAreRefused) {
  TempDir dir;
  storage::FaultyFileSystem files;
  TableSpec other = Qrk({});
  other.fields = {{"MODEL", 'C', 40}, {"MEMOFLD", 'M', 10}};
  // Written out by hand to fit the other layout: the blank flag, MODEL as A and 39 blanks, and the
  // block number in 10 characters, 1 + 40 + 10 = 51 bytes. Record and memo are sound, so the
  // layout is the one reason to refuse.
  other.records = {" A" + std::string(39, ' ') + "         1"};
  WriteFileBytes(dir / Dbf, MakeTable(other));
  WriteFileBytes(dir / Dbt, MakeMemoFile(Memo(2, {{1, "a\x1a"}})));
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet(files, dir / Dbf, dir / Dbt, entries), Status::NotTable);
  // A refused table must give no entries at all, not those read before the refusal.
  EXPECT_TRUE(entries.empty());
  std::string text;
  EXPECT_EQ(ReadMemoOfRecord(files, dir / Dbf, dir / Dbt, 1, text), Status::NotTable);
  EXPECT_EQ(WalkRecords(files, dir / Dbf, dir / Dbt, [](const RecordWithMemo&) { return true; }),
            Status::NotTable);
}

}  // namespace
