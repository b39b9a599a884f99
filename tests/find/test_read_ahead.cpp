// The engine reads the find walk reads ahead with: a run of records in one transfer and a
// span of memo blocks in one transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_span.h"
#include "table/record_run.h"
#include "table/table.h"
#include "tests/support/screen_test.h"

namespace {

class ReadAhead : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"ONE", MemoOf({"first"})}, {"TWO", MemoOf({"second"}), true}, {"THREE", MemoOf({"third"})}});
  }
  void TearDown() override {
    if (table != nullptr) {
      EXPECT_EQ(CloseTable(table), StatusOk);
    }
    if (memo != nullptr) {
      EXPECT_EQ(CloseMemoFile(memo), StatusOk);
    }
    ScreenTest::TearDown();
  }
  TableHandle* table = nullptr;
  MemoHandle* memo = nullptr;
};

TEST_F(ReadAhead, RecordRunHoldsTheRecordsAsTheFileHasThem) {
  ASSERT_EQ(OpenTable("QRK.DBF", OpenShared, table), StatusOk);
  std::vector<uint8_t> buffer(3 * 83, 0xEE);
  int32_t got = -1;
  ASSERT_EQ(ReadRecordRun(*table, 1, 3, buffer.data(), got), StatusOk);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), RecordBytes(1) + RecordBytes(2) + RecordBytes(3));
  EXPECT_EQ(table->lastRecord, 3);
  ASSERT_EQ(ReadRecordRun(*table, 2, 1, buffer.data(), got), StatusOk);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 83), RecordBytes(2));

  struct Range {
    RecordNumber n;
    int32_t count;
  } outside[] = {{0, 1}, {1, 4}, {3, 2}, {4, 1}, {1.5, 1}, {1, 0}, {2, -1}};
  for (const Range& r : outside) {
    SCOPED_TRACE(r.n);
    got = -1;
    EXPECT_EQ(ReadRecordRun(*table, r.n, r.count, buffer.data(), got), StatusRecordRange);
    EXPECT_EQ(got, 0);
  }

  // The file ends inside record 3: the whole records before it still come.
  std::filesystem::resize_file("QRK.DBF", 97 + 2 * 83 + 10);
  EXPECT_EQ(ReadRecordRun(*table, 1, 3, buffer.data(), got), StatusShortRead);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 166), RecordBytes(1) + RecordBytes(2));

  TableHandle closed{};
  EXPECT_EQ(ReadRecordRun(closed, 1, 1, buffer.data(), got), StatusNotOpen);
}

TEST_F(ReadAhead, MemoSpanFromABlockToTheEndOfTheFile) {
  ASSERT_EQ(OpenMemoFile("QRK.DBT", OpenShared, memo), StatusOk);
  const std::string file = FileBytes("QRK.DBT");
  // Three short memos at blocks 1, 2 and 3; the file ends inside block 3.
  ASSERT_GT(file.size(), 3u * 512u);
  ASSERT_LT(file.size(), 4u * 512u);
  const size_t tail = file.size() - 3 * 512;
  std::vector<uint8_t> span(2048, 0);
  size_t got = 0;
  ASSERT_EQ(ReadMemoSpan(*memo, 1, span.data(), 1024, got), StatusOk);
  EXPECT_EQ(got, 1024u);
  EXPECT_EQ(std::string(span.begin(), span.begin() + 1024), file.substr(512, 1024));
  ASSERT_EQ(ReadMemoSpan(*memo, 2, span.data(), 2048, got), StatusOk);  // the end is no error
  EXPECT_EQ(got, 512u + tail);
  EXPECT_EQ(std::string(span.begin(), span.begin() + static_cast<long>(got)), file.substr(1024));

  EXPECT_EQ(ReadMemoSpan(*memo, 4, span.data(), 512, got), StatusShortRead);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(ReadMemoSpan(*memo, 0, span.data(), 512, got), StatusNoField);
  MemoHandle closed{};
  closed.status = StatusMemoNotOpen;
  EXPECT_EQ(ReadMemoSpan(closed, 1, span.data(), 512, got), StatusMemoNotOpen);
}

}  // namespace
