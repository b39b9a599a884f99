// Whole table files written from a header and records (the pack's packed table), whole
// memo files written in batches (its new memo file), and the check that a file is a
// complete table before it is copied over the data.
#include <gtest/gtest.h>

#include <vector>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/memo_writer.h"
#include "storage/table.h"
#include "storage/table_writer.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

using storage::FileOp;
using storage::Status;
using storage::TableWriter;

TableSpec Qrk(int records) {
  TableSpec t;
  t.fields = QrkFields();
  for (int i = 1; i <= records; ++i) t.records.push_back(QrkRecord("R" + std::to_string(i), "1"));
  return t;
}

// 1000 records of 83 bytes fill more than one 64 KiB batch: the file is the table made
// byte by byte, with the count of the records added.
TEST(TableWriter, WritesHeaderBatchesEndByteAndCount) {
  TempDir dir;
  storage::FaultyFileSystem files;
  TableSpec source = Qrk(0);
  source.tail = "";
  const std::string header = MakeTable(source);
  const TableSpec expected = Qrk(1000);
  storage::Result<TableWriter> writer = TableWriter::Create(files, dir / "NEW.DBF");
  ASSERT_TRUE(writer.ok());
  ASSERT_EQ(writer->WriteHeader(Bytes(header.begin(), header.end())), Status::Ok);
  for (const std::string& r : expected.records) {
    ASSERT_EQ(writer->Add(Bytes(r.begin(), r.end())), Status::Ok);
  }
  EXPECT_EQ(writer->Count(), 1000u);
  files.ClearFaults();
  ASSERT_EQ(writer->Complete(), Status::Ok);
  EXPECT_EQ(files.Calls(FileOp::Sync), 1);
  ASSERT_EQ(writer->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(dir / "NEW.DBF"), MakeTable(expected));
}

TEST(TableWriter, AFailedBatchWriteIsReported) {
  TempDir dir;
  storage::FaultyFileSystem files;
  const std::string header = MakeTable(Qrk(0));
  storage::Result<TableWriter> writer = TableWriter::Create(files, dir / "NEW.DBF");
  ASSERT_TRUE(writer.ok());
  ASSERT_EQ(writer->WriteHeader(Bytes(header.begin(), header.begin() + 97)), Status::Ok);
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::Fail, Status::ShortWrite);
  const std::string r = QrkRecord("R", "1");
  Status status = Status::Ok;
  for (int i = 0; i < 1000 && IsOk(status); ++i) status = writer->Add(Bytes(r.begin(), r.end()));
  EXPECT_EQ(status, Status::ShortWrite);
}

// Texts of 1 to 3000 bytes, more than a 1 MiB batch of them: the file is byte for byte
// the one AppendText makes of the same texts, each at the block AppendText named. A batch
// write that fails is reported.
TEST(MemoWriter, WritesTheFileAppendsWouldMake) {
  TempDir dir;
  storage::FaultyFileSystem files;
  ASSERT_EQ(storage::MemoFile::Create(files, dir / "QRK.DBT"), Status::Ok);
  storage::Result<storage::MemoFile> appended =
      storage::MemoFile::Open(files, dir / "QRK.DBT", storage::Sharing::Unshared);
  storage::Result<storage::MemoWriter> writer = storage::MemoWriter::Create(files, dir / "W.DBT");
  ASSERT_TRUE(appended.ok() && writer.ok());
  std::vector<uint8_t> buffer(storage::MemoBufferSize);
  const storage::DeferredSaveSyncs deferred(files);  // the appends' syncs change no byte
  for (int i = 0; i < 1200; ++i) {
    const std::size_t length = 1 + static_cast<std::size_t>(i * 997) % 3000;
    std::vector<uint8_t> text(length, static_cast<uint8_t>('a' + i % 26));
    text.push_back(storage::EndByte);
    std::copy(text.begin(), text.end(), buffer.begin());
    const storage::Result<storage::BlockText> expected = appended->AppendText(buffer);
    const storage::Result<storage::BlockText> block = writer->Add(text);
    ASSERT_TRUE(expected.ok() && block.ok());
    ASSERT_EQ(*block, *expected) << "text " << i;
  }
  files.ClearFaults();
  ASSERT_EQ(writer->Complete(), Status::Ok);
  EXPECT_EQ(files.Calls(FileOp::Sync), 1);
  ASSERT_EQ(writer->Close(), Status::Ok);
  ASSERT_EQ(appended->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(dir / "W.DBT"), ReadFileBytes(dir / "QRK.DBT"));

  writer = storage::MemoWriter::Create(files, dir / "F.DBT");
  ASSERT_TRUE(writer.ok());
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::Fail, Status::ShortWrite);
  const std::vector<uint8_t> text(3000, 'x');
  std::vector<uint8_t> terminated = text;
  terminated.push_back(storage::EndByte);
  Status status = Status::Ok;
  for (int i = 0; i < 1000 && IsOk(status); ++i) status = writer->Add(terminated).status();
  EXPECT_EQ(status, Status::ShortWrite);
}

TEST(CheckCompleteTable, WholeTablesOnly) {
  struct CheckCase {
    const char* what;
    std::string bytes;
    Status status;
  };
  const std::string whole = MakeTable(Qrk(3));
  std::string badVersion = whole;
  badVersion[0] = 4;
  std::string noEnd = whole;
  noEnd.back() = ' ';
  const CheckCase cases[] = {
      {"a whole table", whole, Status::Ok},
      {"an empty one", MakeTable(Qrk(0)), Status::Ok},
      {"cut inside a record", whole.substr(0, 200), Status::NotTable},
      {"cut inside the header", whole.substr(0, 20), Status::NotTable},
      {"a record more than counted", whole + std::string(83, ' '), Status::NotTable},
      {"no end byte", noEnd, Status::NotTable},
      {"not dBASE III", badVersion, Status::NotTable},
  };
  TempDir dir;
  storage::FaultyFileSystem files;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "QRK.DBF", c.bytes);
    storage::Result<storage::File> file = files.Open(dir / "QRK.DBF");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(storage::CheckCompleteTable(*file, c.bytes.size()), c.status);
  }
}

}  // namespace
