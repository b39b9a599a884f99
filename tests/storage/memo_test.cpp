// The memo engine: the file and block 0, block texts, reading, appending, and rewriting
// without ever writing into another memo's blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/memo.h"
#include "storage/engine_alloc.h"
#include "tests/storage/engine_fixture.h"

namespace {

class Memos : public testing::Test {
 protected:
  void SetUp() override { MemoLimit = 4096; }
  void TearDown() override {
    MemoLimit = 4096;
    FileFaultClear();
    AllocFaultClear();
    if (memo != nullptr) {
      EXPECT_EQ(CloseMemoFile(memo), 0);
    }
  }
  std::string Path() const { return dir / "T.DBT"; }
  void OpenFresh() {
    ASSERT_EQ(CreateMemoFile(Path()), 0);
    ASSERT_EQ(OpenMemoFile(Path(), OpenShared, memo), 0);
  }
  void OpenBytes(const std::string& bytes) {
    WriteFileBytes(Path(), bytes);
    ASSERT_EQ(OpenMemoFile(Path(), OpenShared, memo), 0);
  }
  // Appends text (terminated by the engine) and returns its block text.
  std::string Append(const std::string& text) {
    std::vector<uint8_t> buf(4097, 0);
    std::memcpy(buf.data(), text.data(), std::min<size_t>(text.size(), 4096));
    BlockText block{};
    EXPECT_EQ(AppendMemoText(*memo, buf.data(), block), 0);
    return std::string(BlockTextView(block));
  }
  std::string Read(std::string_view block) {
    std::vector<uint8_t> buf(4096, 0);
    EXPECT_EQ(ReadMemoText(*memo, buf.data(), block), 0);
    const auto* end = static_cast<const uint8_t*>(std::memchr(buf.data(), 0x1A, buf.size()));
    return std::string(reinterpret_cast<char*>(buf.data()),
                       end ? static_cast<size_t>(end - buf.data()) : buf.size());
  }
  int32_t NextFreeInFile() {
    const std::string f = ReadFileBytes(Path());
    int32_t v;
    std::memcpy(&v, f.data(), 4);
    return v;
  }
  TempDir dir;
  MemoHandle* memo = nullptr;
};

TEST_F(Memos, NewFileIs513Bytes) {
  WriteFileBytes(Path(), std::string(2000, 'x'));  // replaced, whatever was there
  ASSERT_EQ(CreateMemoFile(Path()), 0);
  const std::string f = ReadFileBytes(Path());
  ASSERT_EQ(f.size(), 513u);
  EXPECT_EQ(f.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(f.substr(4, 508), std::string(508, '\0'));
  EXPECT_EQ(f[512], '\x1a');
  ASSERT_EQ(OpenMemoFile(Path(), OpenShared, memo), 0);
  EXPECT_EQ(memo->nextFreeBlock, 1);
  EXPECT_EQ(memo->status, 505);
  EXPECT_EQ(memo->openMode, 32);
  EXPECT_FALSE(memo->lockHeld);
  // A header write rewrites block 0 only; the 0x1A at 512 stays.
  memo->nextFreeBlock = 7;
  ASSERT_EQ(WriteMemoHeader(*memo), 0);
  EXPECT_EQ(NextFreeInFile(), 7);
  EXPECT_EQ(ReadFileBytes(Path()).size(), 513u);
  EXPECT_EQ(ReadFileBytes(Path())[512], '\x1a');
}

TEST_F(Memos, OpenFailuresLeaveNothing) {
  struct OpenCase {
    const char* what;
    std::string bytes;  // empty: no file
    int mode;
    EngineStatus status;
  };
  const OpenCase cases[] = {
      {"missing", "", OpenShared, 2},
      {"100 bytes", std::string(100, '\0'), OpenShared, 100},
      {"511 bytes", std::string(511, '\0'), OpenShared, 100},
      {"OpenMode 3", std::string(512, '\0'), 3, 12},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(Path().c_str());
    if (!c.bytes.empty()) WriteFileBytes(Path(), c.bytes);
    const int fds = OpenDescriptorCount();
    const int live = EngineAllocLive();
    MemoHandle* m = reinterpret_cast<MemoHandle*>(8);
    EXPECT_EQ(OpenMemoFile(Path(), c.mode, m), c.status);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(EngineAllocLive(), live);
  }
  ASSERT_EQ(CreateMemoFile(Path()), 0);
  for (int nth = 1; nth <= 2; ++nth) {  // the handle, then the block buffer
    const int fds = OpenDescriptorCount();
    AllocFaultArm(nth, false);
    MemoHandle* m = nullptr;
    EXPECT_EQ(OpenMemoFile(Path(), OpenShared, m), 514);
    AllocFaultClear();
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), fds);
  }
}

TEST_F(Memos, BlockTexts) {
  EXPECT_EQ(BlockTextView(MakeBlockText(1)), "         1");
  EXPECT_EQ(BlockTextView(MakeBlockText(2147483647)), "2147483647");
  struct ParseCase {
    const char* text;
    bool ok;
    int64_t block;
  };
  const ParseCase cases[] = {
      {"         1", true, 1},     {"12", true, 12},          {"0000000012", true, 12},
      {"9999999999", true, 9999999999LL},
      {"", false, 0},            {"          ", false, 0},  {"   abc    ", false, 0},
      {"        -1", false, 0},  {"        +1", false, 0},  {"     12   ", false, 0},
      {"12345678901", false, 0}, {"1 2", false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t block = -7;
    EXPECT_EQ(ParseBlockText(c.text, block), c.ok);
    if (c.ok) {
      EXPECT_EQ(block, c.block);
    }
  }
}

// How many blocks a text takes: (length + 1) div 512 + 1.
TEST_F(Memos, AppendBlockCounts) {
  struct CountCase {
    size_t length;
    size_t written;
    int32_t advance;
  };
  const CountCase cases[] = {
      {0, 1, 1}, {510, 511, 1}, {511, 512, 2}, {1023, 1024, 3}, {4095, 4096, 9},
      {5000, 4096, 9},  // cut to MemoLimit - 1 bytes
  };
  OpenFresh();
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> buf(5001, 0);
    std::memset(buf.data(), 'a', c.length);
    const int32_t before = memo->nextFreeBlock;
    BlockText block{};
    ASSERT_EQ(AppendMemoText(*memo, buf.data(), block), 0);
    EXPECT_EQ(BlockTextView(block), BlockTextView(MakeBlockText(before)));
    EXPECT_EQ(memo->nextFreeBlock, before + c.advance);
    EXPECT_EQ(NextFreeInFile(), before + c.advance);
    EXPECT_EQ(buf[c.written - 1], 0x1A);  // terminated in the caller's buffer
    const std::string f = ReadFileBytes(Path());
    const size_t at = static_cast<size_t>(before) * 512;
    ASSERT_GE(f.size(), at + c.written);
    EXPECT_EQ(f.substr(at, c.written), std::string(c.written - 1, 'a') + "\x1a");
    EXPECT_EQ(f.size(), at + c.written);  // nothing written past the 0x1A
  }
}

TEST_F(Memos, FirstAppendGoesToBlockOne) {
  OpenFresh();
  EXPECT_EQ(Append("hello\r\n"), "         1");
  EXPECT_EQ(NextFreeInFile(), 2);
  EXPECT_EQ(Append(""), "         2");
  EXPECT_EQ(Read("         2"), "");
  EXPECT_EQ(Read("1"), "hello\r\n");
}

// Another handle's appends are seen: block 0 is read again before each append.
TEST_F(Memos, TwoHandlesAppendInTurn) {
  OpenFresh();
  MemoHandle* other = nullptr;
  ASSERT_EQ(OpenMemoFile(Path(), OpenShared, other), 0);
  EXPECT_EQ(Append("one"), "         1");
  ASSERT_EQ(ReadMemoHeader(*other), 0);
  EXPECT_EQ(other->nextFreeBlock, 2);
  std::vector<uint8_t> buf(4096, 0);
  std::memcpy(buf.data(), "two", 3);
  BlockText block{};
  other->nextFreeBlock = 1;  // a stale copy does not matter
  ASSERT_EQ(AppendMemoText(*other, buf.data(), block), 0);
  EXPECT_EQ(BlockTextView(block), "         2");
  EXPECT_EQ(Append("three"), "         3");
  EXPECT_EQ(Read("1"), "one");
  EXPECT_EQ(Read("2"), "two");
  EXPECT_EQ(CloseMemoFile(other), 0);
}

TEST_F(Memos, ReadStatuses) {
  // Memo at block 1 (two blocks) and a last memo at block 3 that ends early in the file.
  MemoSpec spec;
  spec.nextFree = 4;
  spec.memos = {{1, std::string(600, 'b') + "\x1a"}, {3, "last\x1a"}};
  OpenBytes(MakeMemoFile(spec));
  struct ReadCase {
    const char* block;
    EngineStatus status;
    bool untouched;
  };
  const ReadCase cases[] = {
      {"         3", 0, false},   // the last memo: fewer than MemoLimit bytes, no error
      {"         4", 100, true},  // at the end of the file
      {"9999999999", 100, true},  // far past it: no wrap-around
      {"          ", 515, true},
      {"   abc    ", 515, true},
      {"        -1", 515, true},
      {"         0", 515, true},  // the header is no memo
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.block);
    std::vector<uint8_t> buf(4096, 0x77);
    EXPECT_EQ(ReadMemoText(*memo, buf.data(), c.block), c.status);
    if (c.untouched) {
      EXPECT_EQ(buf, std::vector<uint8_t>(4096, 0x77));
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 5), "last\x1a");
      EXPECT_EQ(buf[5], 0x77);  // beyond the file's end: left as it was
    }
  }
  std::vector<uint8_t> buf(4096, 0);
  MemoLimit = 2;
  EXPECT_EQ(ReadMemoText(*memo, buf.data(), "1"), 514);
  BlockText block{};
  EXPECT_EQ(AppendMemoText(*memo, buf.data(), block), 514);
  EXPECT_EQ(RewriteMemoText(*memo, buf.data(), "1", block), 514);
  MemoLimit = 4096;
  MemoHandle opening{};
  opening.status = 519;
  EXPECT_EQ(ReadMemoText(opening, buf.data(), "1"), 519);
  EXPECT_EQ(AppendMemoText(opening, buf.data(), block), 519);
  EXPECT_EQ(RewriteMemoText(opening, buf.data(), "1", block), 519);
}

// A memo that grows past its blocks is stored as a new memo; the memo after it and the
// area of the next append are never written into.
TEST_F(Memos, RewriteInPlaceOrMoved) {
  struct RewriteCase {
    const char* what;
    std::string oldMemo;   // bytes at block 1 (with its end bytes)
    int32_t nextFree;
    size_t newLength;
    bool inPlace;
  };
  const std::string b600 = std::string(600, 'o') + "\x1a";
  const RewriteCase cases[] = {
      {"shorter", b600, 3, 100, true},
      {"same blocks", b600, 3, 1023, true},
      {"one byte too long", b600, 3, 1024, false},
      {"grown by blocks", std::string(10, 'o') + "\x1a", 2, 2000, false},
      // written by a program that packs memos tightly: 511 bytes and 0x1A fill block 1
      {"exactly one block", std::string(511, 'o') + "\x1a", 2, 511, true},
      {"a byte more than one block", std::string(511, 'o') + "\x1a", 2, 512, false},
      // another program ends memos with two 0x1A: the first one counts
      {"two end bytes", std::string(509, 'o') + "\x1a\x1a", 2, 510, true},
      // a memo longer than MemoLimit, written by another program: its blocks are its own
      {"long foreign memo", std::string(6000, 'o') + "\x1a", 13, 4095, true},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t nextBlock = c.nextFree;
    MemoSpec spec;
    spec.nextFree = nextBlock + 1;
    spec.memos = {{1, c.oldMemo}, {nextBlock, "NEXT MEMO\x1a"}};
    if (memo != nullptr) CloseMemoFile(memo);
    OpenBytes(MakeMemoFile(spec));
    const std::string before = ReadFileBytes(Path());

    std::vector<uint8_t> buf(4096, 0);
    std::memset(buf.data(), 'n', c.newLength);
    BlockText moved{};
    ASSERT_EQ(RewriteMemoText(*memo, buf.data(), "         1", moved), 0);
    const std::string after = ReadFileBytes(Path());
    const std::string text(c.newLength, 'n');
    // The following memo is untouched in every case.
    EXPECT_EQ(after.substr(static_cast<size_t>(nextBlock) * 512, 10), "NEXT MEMO\x1a");
    if (c.inPlace) {
      EXPECT_EQ(BlockTextView(moved), "         1");
      EXPECT_EQ(Read("1"), text);
      EXPECT_EQ(NextFreeInFile(), nextBlock + 1);
    } else {
      const int32_t at = nextBlock + 1;
      EXPECT_EQ(BlockTextView(moved), BlockTextView(MakeBlockText(at)));
      EXPECT_EQ(Read(BlockTextView(moved)), text);
      EXPECT_EQ(NextFreeInFile(), at + static_cast<int32_t>((c.newLength + 1) / 512 + 1));
      EXPECT_EQ(after.substr(512, c.oldMemo.size()), c.oldMemo);  // the old memo as it was
    }
  }
}

// The last memo may not grow into the next free block, where the next append writes.
TEST_F(Memos, RewriteOfLastMemoStopsAtTheNextFreeBlock) {
  OpenFresh();
  EXPECT_EQ(Append(std::string(100, 'a')), "         1");
  std::vector<uint8_t> buf(4096, 0);
  std::memset(buf.data(), 'b', 700);
  BlockText moved{};
  ASSERT_EQ(RewriteMemoText(*memo, buf.data(), "1", moved), 0);
  EXPECT_EQ(BlockTextView(moved), "         2");
  EXPECT_EQ(Append("after"), "         4");
  EXPECT_EQ(Read("2"), std::string(700, 'b'));
  EXPECT_EQ(Read("1"), std::string(100, 'a'));
  // A shorter text stays where it is and keeps the rest of the old one behind its 0x1A.
  std::memset(buf.data(), 0, 4096);
  std::memcpy(buf.data(), "short", 5);
  ASSERT_EQ(RewriteMemoText(*memo, buf.data(), "         2", moved), 0);
  EXPECT_EQ(BlockTextView(moved), "         2");
  const std::string f = ReadFileBytes(Path());
  EXPECT_EQ(f.substr(1024, 8), "short\x1a" "bb");
}

TEST_F(Memos, RewriteRefusals) {
  MemoSpec spec;
  spec.nextFree = 2;
  spec.memos = {{1, "one\x1a"}};
  OpenBytes(MakeMemoFile(spec));
  const std::string before = ReadFileBytes(Path());
  struct RefuseCase {
    const char* block;
    EngineStatus status;
  };
  const RefuseCase cases[] = {{"   abc    ", 515}, {"        -1", 515}, {"         0", 515},
                              {"          ", 515}, {"         2", 100}, {"9999999999", 100}};
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.block);
    std::vector<uint8_t> buf(4096, 0);
    std::memcpy(buf.data(), "text", 4);
    BlockText moved{};
    EXPECT_EQ(RewriteMemoText(*memo, buf.data(), c.block, moved), c.status);
    EXPECT_EQ(ReadFileBytes(Path()), before);
  }
}

TEST_F(Memos, FailedAppendChangesNothing) {
  OpenFresh();
  Append("first");
  const std::string before = ReadFileBytes(Path());
  std::vector<uint8_t> buf(4096, 0);
  std::memcpy(buf.data(), "second", 6);
  BlockText block{};
  FileFaultArm(FileOp::Write, 1, FaultAction::Fail, 101);
  EXPECT_EQ(AppendMemoText(*memo, buf.data(), block), 101);
  FileFaultClear();
  EXPECT_EQ(ReadFileBytes(Path()), before);
  // A damaged block 0 naming block 0 as free would put the memo over the header.
  memo->nextFreeBlock = 0;
  ASSERT_EQ(WriteMemoHeader(*memo), 0);
  const std::string damaged = ReadFileBytes(Path());
  EXPECT_EQ(AppendMemoText(*memo, buf.data(), block), 501);
  EXPECT_EQ(ReadFileBytes(Path()), damaged);
}

TEST_F(Memos, FindMemoEnd) {
  MemoSpec spec;
  spec.nextFree = 20;
  spec.memos = {{1, std::string(5000, 'x') + "\x1a"}, {12, "no end"}};
  OpenBytes(MakeMemoFile(spec));
  int64_t length = 0;
  bool ended = false;
  ASSERT_EQ(FindMemoEnd(*memo, 1, 1 << 20, length, ended), 0);
  EXPECT_EQ(length, 5000);
  EXPECT_TRUE(ended);
  ASSERT_EQ(FindMemoEnd(*memo, 1, 1000, length, ended), 0);
  EXPECT_EQ(length, 1000);
  EXPECT_FALSE(ended);
  ASSERT_EQ(FindMemoEnd(*memo, 12, 1 << 20, length, ended), 0);
  EXPECT_EQ(length, 6);
  EXPECT_FALSE(ended);
  EXPECT_EQ(FindMemoEnd(*memo, 13, 1 << 20, length, ended), 100);
  EXPECT_EQ(FindMemoEnd(*memo, 0, 1 << 20, length, ended), 515);
}

}  // namespace
