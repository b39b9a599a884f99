// Shared support of the screen, record and station tests.
#include "tests/support/screen_test.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/data_files.h"
#include "app/start_up.h"
#include "storage/data_set_files.h"
#include "storage/posix_file_system.h"
#include "tests/support/data_set_names.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"
#include "ui/edition.h"

using storage::Status;

std::string MemoOf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void MakeDataSet(const std::vector<TestRecord>& records) {
  // Both removals accept a file that isn't there, so the first data set of a test needs no special
  // case, and the overload called below finds nothing left to unlink.
  std::filesystem::remove(Dbf);
  std::filesystem::remove(Dbt);
  storage::PosixFileSystem files;
  MakeDataSet(files, records);
}

// A failed ASSERT leaves only this function: the calling test runs on with whatever was made so
// far, unless it checks HasFatalFailure.
void MakeDataSet(storage::FileSystem& files, const std::vector<TestRecord>& records) {
  for (const std::string& name : {Dbf, Dbt}) {
    if (files.Exists(name)) {
      ASSERT_EQ(files.Unlink(name), Status::Ok) << name;
    }
  }
  std::string message;
  ASSERT_EQ(tools::InitDataSet(files, "", message), Status::Ok) << message;
  if (records.empty()) return;

  // Made before any station opens the files: nobody to lock against.
  storage::Result<storage::Table> table =
      storage::Table::Open(files, storage::DataTableName, storage::Sharing::Unshared);
  ASSERT_TRUE(table.ok());
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, storage::DataMemoName, storage::Sharing::Unshared);
  ASSERT_TRUE(memo.ok());
  std::array<uint8_t, MemoBufferSize> buffer{};
  for (const TestRecord& r : records) {
    // The size must stay strictly below the buffer's, since the end byte takes one more place
    // after the text.
    ASSERT_LT(r.memo.size(), buffer.size()) << "memo text too long for the buffer";
    std::memcpy(buffer.data(), r.memo.data(), r.memo.size());
    // The buffer is not cleared between records, so bytes of a longer earlier memo may stand
    // behind this end byte.
    buffer[r.memo.size()] = storage::EndByte;
    // The memo goes first because the record has to carry the block text that this append returns.
    const storage::Result<storage::BlockText> block = memo->AppendText(buffer);
    ASSERT_TRUE(block.ok());
    RecordImage image;
    // Blanks serve twice: as the flag of a record that isn't deleted and as the padding behind a
    // short model.
    image.fill(' ');
    if (r.deleted) image[0] = '*';
    std::memcpy(image.data() + ModelOffset, r.model.data(),
                r.model.size() < ModelLength ? r.model.size() : ModelLength);
    std::memcpy(image.data() + MemoFieldOffset, block->data(), MemoFieldLength);
    ASSERT_EQ(table->AppendRecord(image), Status::Ok);
  }
  EXPECT_EQ(memo->Close(), Status::Ok);
  EXPECT_EQ(table->Close(), Status::Ok);
}

void WriteRawMemo(int block, std::string_view bytes) {
  // Opening with both in and out keeps the bytes already there and fails when the file is missing,
  // so the data set must have been made before.
  std::fstream f(Dbt, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good());
  // Block 3 starts at byte 3 * 512 = 1536.
  f.seekp(static_cast<std::streamoff>(block) * storage::MemoBlockSize);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good());
}

void StretchTable(storage::RecordNo count) {
  std::fstream f(Dbf, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good());
  uint32_t held = 0;
  // The record count is the four bytes from offset 4 of the header. They are copied as they are,
  // here and when written back, so the host's byte order has to be the file's.
  f.seekg(4);
  f.read(reinterpret_cast<char*>(&held), sizeof held);
  ASSERT_GE(count, held);
  ASSERT_GT(held, 0u) << "the last record is copied";
  // Records count from 1, so record 2 starts 83 bytes after the header. The 64-bit n keeps the
  // product from wrapping: at the highest 32-bit count the offset is about 356 thousand million
  // bytes.
  auto recordAt = [](uint64_t n) {
    return static_cast<std::streamoff>(storage::QrkHeaderLength + (n - 1) * RecordImageSize);
  };
  std::string last(RecordImageSize, ' ');
  f.seekg(recordAt(held));
  f.read(last.data(), RecordImageSize);
  f.seekp(4);
  f.write(reinterpret_cast<const char*>(&count), sizeof count);
  f.seekp(recordAt(count));
  f.write(last.data(), RecordImageSize);
  f.put('\x1a');
  ASSERT_TRUE(f.good());
}

std::string FileBytes(const std::string& name) {
  // A file that can't be opened gives an empty string, not a failure.
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string RecordBytes(int n) {
  std::string bytes = FileBytes(Dbf);
  size_t at = storage::QrkHeaderLength + static_cast<size_t>(n - 1) * RecordImageSize;
  // A record the file doesn't hold to its last byte gives an empty string, so a caller can tell it
  // from a blank one.
  if (bytes.size() < at + RecordImageSize) return {};
  return bytes.substr(at, RecordImageSize);
}

std::string StoredModel(int n) {
  std::string model = RecordBytes(n).substr(ModelOffset, ModelLength);
  // For a model of blanks only, find_last_not_of gives npos; adding 1 wraps it to 0 and the whole
  // string is erased.
  return model.erase(model.find_last_not_of(' ') + 1);
}

std::string StoredMemo(int n) {
  storage::PosixFileSystem files;
  std::string text;
  EXPECT_EQ(tools::ReadMemoOfRecord(files, Dbf, Dbt, static_cast<storage::RecordNo>(n), text),
            storage::Status::Ok)
      << "record " << n;
  return text;
}

std::string ScreenRow(const console::Screen& screen, int row) {
  return ScreenText(screen, 1, row, console::ScreenWidth);
}

std::string ScreenRow(int row) { return ScreenRow(TestScreen(), row); }

std::string ScreenText(const console::Screen& screen, int col, int row, int length) {
  std::string text;
  // Text is clipped at the right edge and never runs on into the next row: 10 characters from
  // column 75 of 80 give only 6.
  for (int c = col; c < col + length && c <= console::ScreenWidth; ++c) {
    text += static_cast<char>(screen.Cell(c, row).ch);
  }
  return text;
}

std::string ScreenText(int col, int row, int length) {
  return ScreenText(TestScreen(), col, row, length);
}

uint8_t CellAttr(int col, int row) { return TestScreen().Cell(col, row).attr; }

bool FindOnScreen(const console::Screen& screen, std::string_view text, int& col, int& row) {
  for (int r = 1; r <= console::ScreenHeight; ++r) {
    // The topmost row wins, and its leftmost match. Text that wraps over two rows is not found,
    // and col and row keep their values when nothing matches.
    size_t at = ScreenRow(screen, r).find(text);
    if (at != std::string::npos) {
      // The offset in the row counts from 0, screen columns from 1.
      col = static_cast<int>(at) + 1;
      row = r;
      return true;
    }
  }
  return false;
}

bool FindOnScreen(std::string_view text, int& col, int& row) {
  return FindOnScreen(TestScreen(), text, col, row);
}

bool ScreenHas(const console::Screen& screen, std::string_view text) {
  int col = 0, row = 0;
  return FindOnScreen(screen, text, col, row);
}

bool ScreenHas(std::string_view text) { return ScreenHas(TestScreen(), text); }

std::string ScreenDump() {
  std::string dump;
  for (int r = 1; r <= console::ScreenHeight; ++r) {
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
    // The choice goes by the value alone: any other pause of exactly 33 ms is left out as well.
    if (ms != 33) out.push_back(ms);
  }
  return out;
}

void OpenStation(functions::Session& s) {
  storage::Result<storage::Table> table =
      storage::Table::Open(s.files, storage::DataTableName, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok());
  // The table is handed to the session before the memo file is opened, so CloseStation can still
  // close it when the second open fails.
  s.table.emplace(std::move(*table));
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(s.files, storage::DataMemoName, storage::Sharing::Shared);
  ASSERT_TRUE(memo.ok());
  s.memo.emplace(std::move(*memo));
  if (s.memoBuffer == nullptr) s.memoBuffer = std::make_unique<record::MemoBuffer>();
  s.attributes = ui::AttributesFor(s.screen.VideoMode());
}

// Works on a station that is half open or already closed. Both members are emptied even when a
// close fails, so the session can be opened again.
void CloseStation(functions::Session& s) {
  if (s.table && s.table->IsOpen()) {
    EXPECT_EQ(s.table->Close(), Status::Ok);
  }
  if (s.memo && s.memo->IsOpen()) {
    EXPECT_EQ(s.memo->Close(), Status::Ok);
  }
  s.table.reset();
  s.memo.reset();
}

void ScreenTest::SetUp() {
  files.ClearFaults();
  ScriptReset();
  if (!onDisk) return;
  startDir = std::filesystem::current_path();
  // mkdtemp replaces the six X's in place, which is why the string is modifiable and holds the
  // directory's real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qrk-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  std::filesystem::current_path(dir);
}

void ScreenTest::TearDown() {
  // The faults go first, or a switch the test left on could make the closing below fail too.
  files.ClearFaults();
  // Nothing of this test's file system may outlive it: what a test left open goes now
  // (a table whose close failed gets a second try there).
  app::DropDataFiles(session);
  if (!onDisk) return;
  // The directory is left before it is removed, so the process doesn't stay in one that no longer
  // exists and the next test records a valid startDir.
  std::filesystem::current_path(startDir);
  std::error_code ec;
  // With the error code given, a failed removal doesn't throw and is ignored.
  std::filesystem::remove_all(dir, ec);
}

void ScreenTest::StartShell(uint8_t videoMode, const ui::Edition& edition) {
  // SetUp has already reset the script; this second reset sets the video mode, and has to come
  // before StartUp. Delays recorded earlier in the test are gone after it.
  ScriptReset(videoMode);
  ASSERT_TRUE(app::StartUp(session, edition)) << ScreenDump();
}
