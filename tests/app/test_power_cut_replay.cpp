// Every save of the data set cut by a power loss at every moment, torn sectors included
// (the model of tests/support/power_cut.h: 512-byte sectors, any of a write's sectors
// kept, a sector kept in part), made by the product's own routines: the enter function's
// store, the edit's (a memo that grows, one that shrinks, the model alone), the remove
// function's pack, and qrkdb import, fill and init. Each state the disk may hold is
// recovered twice, once by qrk's own start-up (the program run until its menu, then left)
// and once by `qrkdb check --repair`, and after each:
//   - `qrkdb check` passes and no file of a pack is left;
//   - the records are those of one version of the data set, each record whole: its flag,
//     its model and the description its MEMOFLD names as before the save or as after it
//     (a removal may also have its record marked), never a mix;
//   - once the routine had returned its success (the save acknowledged), only the data
//     set after it; and no file of a pack is left in the state itself.
// An init cut off before it said so leaves either the empty data set or no table and no
// memo file, so that init may be run again.
//
// Each save is made once on a record inside the table's first 512-byte sector and once on
// a record across a sector boundary (record 12 of the application's table lies at bytes
// 1010-1092, across 1024): a write across a boundary can be torn into old and new bytes,
// and a sector kept in part tears a record inside one sector as well. The test counts the
// states in which the record's write was torn, so that it shows the tear was reached.
// Everything runs on an in-memory disk: the data set in /, each state in /cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "record/record.h"
#include "storage/data_set_files.h"
#include "storage/qrk_layout.h"
#include "tests/app/programs_in_process.h"
#include "tests/support/data_set_names.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/power_cut.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"
#include "tools/qrkdb_commands.h"

namespace {

using storage::RecordNo;
using storage::Status;

// The first record that lies across a sector boundary (bytes 1010-1092).
constexpr RecordNo AcrossASector = 12;
constexpr std::string_view Scratch = "/cut";
constexpr std::string_view ImportFile = "/in/rows.csv";

enum class Save : uint8_t { Enter, Edit, Remove, Import, Fill, Init };

struct ReplayCase {
  const char* name;
  Save save;
  RecordNo records;  // in the data set before the save
  RecordNo n = 0;    // the record edited or removed; for an append, the new one
  // An edit's new description: its length, 0 for the model alone.
  std::size_t memo = 0;
  CutModel model = {};
  bool tornRecord = false;  // some states must have record n's write torn
};

// A sector may be kept in part: its first byte, the first 5 (the count, the next free
// block), 13 (a model across the boundary, its first bytes in the next sector), 41 or 82
// (a record inside one sector cut in its model, or in its MEMOFLD), or half the sector.
const CutModel Saves{.partialSectorBytes = {1, 5, 13, 41, 82, 256}};
// The bulk appends wait dozens of writes for each sync: the pending ones are kept as
// every prefix and every set that lacks one.
const CutModel Bulk{.subsetLimit = 1, .partialSectorBytes = {1, 5}};

const ReplayCase Cases[] = {
    {"EnterInsideTheFirstSector", Save::Enter, 3, 4, 0, Saves},
    {"EnterAcrossASector", Save::Enter, AcrossASector - 1, AcrossASector, 0, Saves, true},
    {"EditGrowingItsMemoInsideTheFirstSector", Save::Edit, AcrossASector, 2, 1500, Saves, true},
    {"EditGrowingItsMemoAcrossASector", Save::Edit, AcrossASector, AcrossASector, 1500, Saves,
     true},
    {"EditShrinkingItsMemoInsideTheFirstSector", Save::Edit, AcrossASector, 2, 200, Saves, true},
    {"EditShrinkingItsMemoAcrossASector", Save::Edit, AcrossASector, AcrossASector, 200, Saves,
     true},
    {"EditOfTheModelInsideTheFirstSector", Save::Edit, AcrossASector, 2, 0, Saves, true},
    {"EditOfTheModelAcrossASector", Save::Edit, AcrossASector, AcrossASector, 0, Saves, true},
    // The copy of the packed table over the table may be torn where its records cross.
    {"RemoveInsideTheFirstSector", Save::Remove, 4, 2, 0, Saves},
    {"RemoveAcrossSectors", Save::Remove, 14, 2, 0, Saves},
    {"ImportInsideTheFirstSector", Save::Import, 1, 0, 0, Bulk},
    {"ImportAcrossSectors", Save::Import, AcrossASector - 2, 0, 0, Bulk},
    {"FillAcrossSectors", Save::Fill, AcrossASector - 2, 0, 0, Bulk},
    {"Init", Save::Init, 0, 0, 0, Saves},
};

// A record as the files hold it: flag, model (trailing blanks dropped), description.
struct Rec {
  char flag;
  std::string model;
  std::string memo;
  friend bool operator==(const Rec&, const Rec&) = default;
};
using Records = std::vector<Rec>;

// For gtest's messages: the case by its name.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{'" << r.flag << "', \"" << r.model << "\", " << r.memo.size() << " bytes}";
}

// Lines of 60 fill characters, each ended by CR LF, cut to length.
std::string Text(std::size_t length, char fill) {
  std::string t;
  while (t.size() < length) t += std::string(60, fill) + "\r\n";
  t.resize(length);
  return t;
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Every record of the data set in the data directory of files with its description;
// nothing when the listing or a counted record's description cannot be read.
std::optional<Records> ReadRecords(storage::FileSystem& files) {
  std::vector<tools::DumpEntry> entries;
  if (tools::DumpDataSet(files, Dbf, Dbt, entries) != Status::Ok) return std::nullopt;
  Records records;
  for (const tools::DumpEntry& e : entries) {
    Rec r{e.flag, e.model, ""};
    if (tools::ReadMemoOfRecord(files, Dbf, Dbt, e.number, r.memo) != Status::Ok) {
      return std::nullopt;
    }
    records.push_back(r);
  }
  return records;
}

// Where records differ: the first record that is neither as before nor as after, for the
// failure message.
std::string Difference(const Records& found, const std::vector<Records>& versions) {
  std::ostringstream out;
  out << found.size() << " records;";
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool known = std::any_of(versions.begin(), versions.end(), [&](const Records& v) {
      return i < v.size() && v[i] == found[i];
    });
    if (!known) {
      out << " record " << i + 1 << " is of no version: " << found[i] << ";";
      break;
    }
  }
  out << " versions of";
  for (const Records& v : versions) out << " " << v.size();
  out << " records";
  return out.str();
}

// The operation a state's cut tore ("; write N torn" in its description); none otherwise.
std::size_t TornWrite(const std::string& how) {
  const std::size_t at = how.find("; write ");
  if (at == std::string::npos || how.find(" torn", at) == std::string::npos) return SIZE_MAX;
  return std::stoul(how.substr(at + 8));
}

bool PackFileIn(const std::map<std::string, std::string>& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& file) {
    return file.first == TempDbf || file.first == TempDbt || file.first == TempDbx;
  });
}

bool PackFilesLeft(const storage::FileSystem& files) {
  return files.Exists(TempDbf) || files.Exists(TempDbt) || files.Exists(TempDbx);
}

// The disk, listed before ScreenTest so that it is made first and goes last.
struct OnAMemoryDisk {
  storage::MemoryDisk disk;
  storage::MemoryFileSystem memory{disk};
};

class PowerCutReplay : protected OnAMemoryDisk,
                       public ScreenTest,
                       public testing::WithParamInterface<ReplayCase> {
 protected:
  PowerCutReplay() : ScreenTest(memory) {}

  // The data set before the save: records of models and descriptions of several lengths.
  void MakeBefore(const ReplayCase& c) {
    std::vector<TestRecord> made;
    for (RecordNo i = 1; i <= c.records; ++i) {
      before.push_back({' ', "MODEL " + std::to_string(i), Text(150 * (i % 5 + 1), 'a')});
      made.push_back({before.back().model, before.back().memo});
    }
    if (c.save != Save::Init) MakeDataSet(memory, made);
  }

  // The data sets the save may leave (after it, and the ones a cut before its success may
  // leave besides the one before), made before it runs; then the save.
  void MakeVersions(const ReplayCase& c) {
    after = before;
    switch (c.save) {
      case Save::Enter: after.push_back({' ', "NEW RECORD", Text(1000, 'n')}); break;
      case Save::Edit:
        after[c.n - 1] = {' ', "EDITED BY THE OTHER HALF",
                          c.memo == 0 ? before[c.n - 1].memo : Text(c.memo, 'e')};
        break;
      case Save::Remove:
        midway = before;
        midway[c.n - 1].flag = '*';
        after.erase(after.begin() + static_cast<std::ptrdiff_t>(c.n - 1));
        break;
      case Save::Import:
        for (int i = 1; i <= 4; ++i) {
          after.push_back(
              {' ', "ROW " + std::to_string(i), Text(200 * static_cast<size_t>(i), 'r')});
        }
        break;
      case Save::Fill:
        for (int32_t i = 1; i <= 3; ++i) {
          after.push_back({' ', tools::GeneratedModel(i), tools::GeneratedMemo(i, 300)});
        }
        break;
      case Save::Init: break;
    }
  }

  // Runs the save as the product runs it, recording what reached the files into ops, and
  // how many of them had when it told its success.
  void RunSave(const ReplayCase& c) {
    storage::FileRecorder recorder;
    const bool program = c.save == Save::Enter || c.save == Save::Edit || c.save == Save::Remove;
    if (program) {
      ASSERT_NO_FATAL_FAILURE(StartShell());
    }
    if (c.save == Save::Import) WriteImportFile();
    files.Record(&recorder);
    switch (c.save) {
      case Save::Enter: {
        const Rec& made = after.back();
        PutInMemoBuffer(made.memo);
        ASSERT_TRUE(functions::StoreNewRecord(session, made.model).ok());
        break;
      }
      case Save::Edit: {
        const storage::Result<record::Record> shown = record::ReadRecord(session.Table(), c.n);
        ASSERT_TRUE(shown.ok());
        PutInMemoBuffer(after[c.n - 1].memo);
        ASSERT_EQ(functions::SaveShownEdit(session, *shown, after[c.n - 1].model).outcome,
                  record::SaveOutcome::Saved);
        break;
      }
      case Save::Remove:
        ScriptText(std::to_string(c.n) + "\rY");
        functions::RemoveFunction(session);
        ASSERT_TRUE(ScreenHas("Success! Record marked, removed, repacked.")) << ScreenDump();
        break;
      case Save::Import:
        ASSERT_EQ(RunQrkdbQuietly(tools::RunImport, files, "", {ImportFile.data()}),
                  tools::ExitDone);
        break;
      case Save::Fill: ASSERT_EQ(tools::FillDataSet(files, "", 1, 3, 300), Status::Ok); break;
      case Save::Init:
        ASSERT_EQ(RunQrkdbQuietly(tools::RunInit, files, "", {}), tools::ExitDone);
        break;
    }
    ops = recorder.Take();
    acknowledged = ops.size();
    if (program) app::CloseDataFiles(session);
    files.Record(nullptr);
    for (storage::RecordedOp& op : recorder.Take()) ops.push_back(std::move(op));
  }

  void PutInMemoBuffer(const std::string& text) {
    const std::span<uint8_t> buffer = session.MemoBytes();
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    std::copy(text.begin(), text.end(), buffer.begin());
  }

  // The import's rows as a CSV file, its descriptions with LF line ends.
  void WriteImportFile() {
    std::string csv = "model,memo\n";
    for (std::size_t i = before.size(); i < after.size(); ++i) {
      csv += after[i].model + ",\"" + WithoutCarriageReturns(after[i].memo) + "\"\n";
    }
    ASSERT_EQ(disk.MakeDirectory("/in"), Status::Ok);
    disk.Put(ImportFile, csv);
  }

  // The recovery of qrk's start-up, or of check --repair (then qrk's, for a cut-off pack);
  // the exit status.
  static int Recover(storage::FileSystem& checks, bool byStartUp) {
    if (byStartUp) return RunQrkToItsMenu(checks);
    const int exit = RunQrkdbQuietly(tools::RunCheck, checks, Scratch, {"--repair"});
    if (!PackFilesLeft(checks)) return exit;
    // A cut-off pack is qrk's to finish or undo: check --repair says so, and the user
    // starts qrk next.
    std::vector<std::string> problems;
    EXPECT_FALSE(tools::CheckDataSet(checks, Dbf, Dbt, problems));
    EXPECT_TRUE(!problems.empty() &&
                problems.front().find("when it next starts") != std::string::npos)
        << (problems.empty() ? "no problem said" : problems.front());
    return RunQrkToItsMenu(checks);
  }

  // The state's files recovered by qrk's start-up, or by check --repair; then the checks.
  void RecoverAndCheck(const CutState& state, bool acknowledgedBefore, bool byStartUp) {
    SCOPED_TRACE(byStartUp ? "recovered by qrk's start-up" : "recovered by qrkdb check --repair");
    WriteCutState(state, disk, Scratch);
    storage::MemoryFileSystem checks(disk);
    ASSERT_EQ(checks.SetDataDirectory(Scratch), Status::Ok);
    int exit = Recover(checks, byStartUp);
    const bool madeAgain =
        !acknowledgedBefore && GetParam().save == Save::Init && !checks.Exists(Dbf);
    if (madeAgain) {
      // An init cut off before its end left no table: init, run again, makes the data set.
      EXPECT_EQ(RunQrkdbQuietly(tools::RunInit, checks, Scratch, {}), tools::ExitDone)
          << "init cannot be run again";
      exit = Recover(checks, byStartUp);
    }
    EXPECT_EQ(exit, 0) << (byStartUp ? ScreenDump() : "check --repair found problems");
    std::vector<std::string> problems;
    EXPECT_TRUE(tools::CheckDataSet(checks, Dbf, Dbt, problems))
        << (problems.empty() ? "" : problems.front());
    EXPECT_FALSE(PackFilesLeft(checks)) << "a file of the pack is left after the recovery";
    const std::optional<Records> records = ReadRecords(checks);
    ASSERT_TRUE(records.has_value()) << "the records cannot be read";
    std::vector<Records> versions = {after};
    if (!acknowledgedBefore) versions.push_back(before);
    if (!acknowledgedBefore && !midway.empty()) versions.push_back(midway);
    const bool known = std::find(versions.begin(), versions.end(), *records) != versions.end();
    EXPECT_TRUE(known) << Difference(*records, versions);
    ++(*records == after && !madeAgain ? saved : unsaved);
  }

  std::vector<storage::RecordedOp> ops;
  std::size_t acknowledged = 0;
  Records before, after;
  Records midway;  // a removal's record marked, not yet packed
  std::size_t saved = 0, unsaved = 0;
};

TEST_P(PowerCutReplay, EveryStateRecoversToOneVersion) {
  const ReplayCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeBefore(c));
  MakeVersions(c);
  const DirectorySnapshot snapshot = TakeSnapshot(disk, "/");
  ASSERT_NO_FATAL_FAILURE(RunSave(c));
  ASSERT_EQ(ReadRecords(memory), std::optional<Records>(after));

  // The writes of record n's bytes: their tears are the ones counted.
  std::set<std::size_t> recordWrites;
  const uint64_t at =
      storage::QrkHeaderLength + uint64_t{c.n > 0 ? c.n - 1 : 0} * storage::QrkRecordLength;
  for (std::size_t i = 0; i < ops.size() && c.n > 0; ++i) {
    if (ops[i].kind == storage::RecordedKind::Write && ops[i].offset == at &&
        ops[i].bytes.size() == storage::QrkRecordLength) {
      recordWrites.insert(i);
    }
  }
  ASSERT_EQ(disk.MakeDirectory(Scratch), Status::Ok);
  std::size_t torn = 0;
  const ReplayResult replay = ForEachCutState(
      snapshot, ops,
      [&](const CutState& state) {
        SCOPED_TRACE(state.how);
        const bool acknowledgedBefore = state.cut >= acknowledged;
        if (acknowledgedBefore) {
          EXPECT_FALSE(PackFileIn(state.files)) << "a file of the pack is back after it said done";
        }
        torn += recordWrites.count(TornWrite(state.how));
        RecoverAndCheck(state, acknowledgedBefore, true);
        RecoverAndCheck(state, acknowledgedBefore, false);
        return !HasFailure();
      },
      c.model);
  EXPECT_EQ(replay.error, "");
  EXPECT_GT(saved, 0u);
  EXPECT_GT(unsaved, 0u);
  if (c.tornRecord) {
    EXPECT_GT(torn, 0u) << "no state tore record " << c.n;
  }
  std::cout << "[ replay   ] " << c.name << ": " << ops.size()
            << " operations (the save told its success after " << acknowledged << "), "
            << replay.states << " states: " << saved / 2 << " saved, " << unsaved / 2
            << " as before; " << torn << " with record " << c.n << " torn\n";
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerCutReplay, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<ReplayCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
