// Shared support of the screen, record and station tests.
#include "tests/support/screen_test.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "console/script.h"
#include "ui/edition.h"
#include "app/start_up.h"
#include "storage/dos_file.h"
#include "storage/engine_alloc.h"
#include "tools/data_set.h"


std::string MemoOf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void MakeDataSet(const std::vector<TestRecord>& records) {
  std::remove("QRK.DBF");
  std::remove("QRK.DBT");
  std::string message;
  ASSERT_EQ(InitDataSet("", message), StatusOk) << message;
  if (records.empty()) return;

  TableHandle* table = nullptr;
  MemoHandle* memo = nullptr;
  ASSERT_EQ(OpenTable("QRK.DBF", OpenShared, table), StatusOk);
  ASSERT_EQ(OpenMemoFile("QRK.DBT", OpenShared, memo), StatusOk);
  std::array<uint8_t, MemoBufferSize> buffer{};
  for (const TestRecord& r : records) {
    ASSERT_LT(r.memo.size(), buffer.size()) << "memo text too long for the buffer";
    std::memcpy(buffer.data(), r.memo.data(), r.memo.size());
    buffer[r.memo.size()] = MemoEndByte;
    BlockText block{};
    ASSERT_EQ(AppendMemoText(*memo, buffer.data(), block), StatusOk);
    RecordImage image;
    image.fill(' ');
    if (r.deleted) image[0] = '*';
    std::memcpy(image.data() + ModelOffset, r.model.data(),
                r.model.size() < ModelLength ? r.model.size() : ModelLength);
    std::memcpy(image.data() + MemoFieldOffset, block.data(), MemoFieldLength);
    ASSERT_EQ(AppendRecord(*table, image.data()), StatusOk);
  }
  EXPECT_EQ(CloseMemoFile(memo), StatusOk);
  EXPECT_EQ(CloseTable(table), StatusOk);
}

void WriteRawMemo(int block, std::string_view bytes) {
  std::fstream f("QRK.DBT", std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good());
  f.seekp(static_cast<std::streamoff>(block) * MemoBlockSize);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good());
}

std::string FileBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string RecordBytes(int n) {
  std::string bytes = FileBytes("QRK.DBF");
  size_t at = 97 + static_cast<size_t>(n - 1) * RecordImageSize;
  if (bytes.size() < at + RecordImageSize) return {};
  return bytes.substr(at, RecordImageSize);
}

std::string ScreenRow(int row) { return ScreenText(1, row, ScreenWidth); }

std::string ScreenText(int col, int row, int length) {
  std::string text;
  for (int c = col; c < col + length && c <= ScreenWidth; ++c) {
    text += static_cast<char>(KitCell(c, row).ch);
  }
  return text;
}

uint8_t CellAttr(int col, int row) { return KitCell(col, row).attr; }

bool FindOnScreen(std::string_view text, int& col, int& row) {
  for (int r = 1; r <= ScreenHeight; ++r) {
    size_t at = ScreenRow(r).find(text);
    if (at != std::string::npos) {
      col = static_cast<int>(at) + 1;
      row = r;
      return true;
    }
  }
  return false;
}

bool ScreenHas(std::string_view text) {
  int col = 0, row = 0;
  return FindOnScreen(text, col, row);
}

std::string ScreenDump() {
  std::string dump;
  for (int r = 1; r <= ScreenHeight; ++r) {
    std::string line = ScreenRow(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    dump += (r < 10 ? " " : "") + std::to_string(r) + "|" + line + "\n";
  }
  return dump;
}

std::vector<int> Delays() { return ScriptDelays(); }

std::vector<int> DelaysWithoutBeeps() {
  std::vector<int> out;
  for (int ms : ScriptDelays()) {
    if (ms != 33) out.push_back(ms);
  }
  return out;
}

void OpenStation(Station& s) {
  TextAssign(TableFileName, "QRK.DBF");
  TextAssign(MemoFileName, "QRK.DBT");
  ASSERT_EQ(OpenTable("QRK.DBF", OpenShared, s.table), StatusOk);
  ASSERT_EQ(OpenMemoFile("QRK.DBT", OpenShared, s.memo), StatusOk);
  s.record = CurrentRecordState{1};
  TextAssign(s.record.FieldNameModel, "MODEL");
  TextAssign(s.record.FieldNameMemo, "MEMOFLD");
}

void EnterStation(Station& s) {
  Table = s.table;
  Memo = s.memo;
  CurrentRecord = s.record;
  if (MemoBuffer == nullptr) MemoBuffer = new uint8_t[MemoBufferSize]();
  std::memcpy(MemoBuffer, s.buffer.data(), MemoBufferSize);
}

void LeaveStation(Station& s) {
  s.table = Table;
  s.memo = Memo;
  s.record = CurrentRecord;
  std::memcpy(s.buffer.data(), MemoBuffer, MemoBufferSize);
  Table = nullptr;
  Memo = nullptr;
}

void CloseStation(Station& s) {
  // A station still entered shares its handles with the globals.
  if (Table == s.table) Table = nullptr;
  if (Memo == s.memo) Memo = nullptr;
  if (s.table != nullptr) {
    EXPECT_EQ(CloseTable(s.table), StatusOk);
  }
  if (s.memo != nullptr) {
    EXPECT_EQ(CloseMemoFile(s.memo), StatusOk);
  }
}

void ScreenTest::SetUp() {
  startDir = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "qrk-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  std::filesystem::current_path(dir);
  FileFaultClear();
  AllocFaultClear();
  MemoBufferAllocFails = false;
  ScriptReset();
}

void ScreenTest::TearDown() {
  FileFaultClear();
  AllocFaultClear();
  MemoBufferAllocFails = false;
  // A failed close may leave the handle open; a second try then succeeds.
  if (Table != nullptr) CloseTable(Table);
  if (Table != nullptr) CloseTable(Table);
  if (Memo != nullptr) CloseMemoFile(Memo);
  delete[] MemoBuffer;
  MemoBuffer = nullptr;
  std::filesystem::current_path(startDir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void ScreenTest::StartShell(uint8_t videoMode, const Edition& edition) {
  ScriptReset(videoMode);
  CurrentRecord = CurrentRecordState{1};
  ASSERT_TRUE(StartUp(edition)) << ScreenDump();
  SetUpCurrentRecord();
}
