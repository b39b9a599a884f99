// The memo engine: the file and block 0, block texts, reading, appending, and rewriting
// without ever writing into another memo's blocks.
#include <gtest/gtest.h>

#include <cstring>

#include <optional>

#include "storage/data_set_files.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

using storage::BlockTextView;
using storage::FileOp;
using storage::MemoFile;
using storage::Sharing;
using storage::Status;

constexpr size_t Limit = storage::MemoBufferSize;

class Memos : public testing::Test {
 protected:
  void TearDown() override {
    files.ClearFaults();
    Close();
  }
  void Close() {
    if (memo && memo->IsOpen()) {
      EXPECT_EQ(memo->Close(), Status::Ok);
    }
    memo.reset();
  }
  std::string Path() const { return dir / "QRK.DBT"; }
  // A write of a shared memo file, under its lock as every writer makes it.
  template <typename Write>
  static auto Locked(MemoFile& m, Write write) {
    storage::MemoLock lock(m);
    EXPECT_TRUE(lock);
    return lock.Finish(write());
  }
  void OpenExisting(Sharing sharing = Sharing::Shared) {
    storage::Result<MemoFile> m = MemoFile::Open(files, Path(), sharing);
    ASSERT_TRUE(m.ok());
    memo.emplace(std::move(*m));
  }
  void OpenFresh() {
    ASSERT_EQ(MemoFile::Create(files, Path()), Status::Ok);
    OpenExisting();
  }
  void OpenBytes(const std::string& bytes, Sharing sharing = Sharing::Shared) {
    Close();
    WriteFileBytes(Path(), bytes);
    OpenExisting(sharing);
  }
  // Appends text (terminated by the engine) and returns its block text.
  std::string Append(const std::string& text) {
    Bytes buf(Limit, 0);
    std::memcpy(buf.data(), text.data(), std::min(text.size(), Limit));
    const storage::Result<storage::BlockText> block =
        Locked(*memo, [&] { return memo->AppendText(buf); });
    EXPECT_TRUE(block.ok());
    return block ? std::string(BlockTextView(*block)) : std::string();
  }
  std::string Read(std::string_view block) {
    Bytes buf(Limit, 0);
    EXPECT_EQ(memo->ReadText(block, buf), Status::Ok);
    const auto* end = static_cast<const uint8_t*>(std::memchr(buf.data(), 0x1A, buf.size()));
    return std::string(reinterpret_cast<char*>(buf.data()),
                       end ? static_cast<size_t>(end - buf.data()) : buf.size());
  }
  void AppendAfterTheBlocksHeld(Sharing sharing);
  int32_t NextFreeInFile() {
    const std::string f = ReadFileBytes(Path());
    int32_t v;
    std::memcpy(&v, f.data(), 4);
    return v;
  }
  TempDir dir;
  storage::FaultyFileSystem files;
  std::optional<MemoFile> memo;
};

TEST_F(Memos, NewFileIs513Bytes) {
  // A name that is taken stays as it is: a create never writes over a file.
  WriteFileBytes(Path(), std::string(2000, 'x'));
  EXPECT_EQ(MemoFile::Create(files, Path()), Status::FileExists);
  EXPECT_EQ(ReadFileBytes(Path()), std::string(2000, 'x'));
  ASSERT_EQ(unlink(Path().c_str()), 0);
  ASSERT_EQ(MemoFile::Create(files, Path()), Status::Ok);
  const std::string f = ReadFileBytes(Path());
  ASSERT_EQ(f.size(), 513u);
  EXPECT_EQ(f.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(f.substr(4, 508), std::string(508, '\0'));
  EXPECT_EQ(f[512], '\x1a');
  OpenExisting();
  EXPECT_EQ(memo->NextFreeBlock(), 1);
  EXPECT_TRUE(memo->Shared());
  EXPECT_FALSE(memo->HoldsLock());
  // A header write rewrites block 0 only; the 0x1A at 512 stays.
  ASSERT_EQ(Locked(*memo, [&] { return memo->WriteHeader(7); }), Status::Ok);
  EXPECT_EQ(memo->NextFreeBlock(), 7);
  EXPECT_EQ(NextFreeInFile(), 7);
  EXPECT_EQ(ReadFileBytes(Path()).size(), 513u);
  EXPECT_EQ(ReadFileBytes(Path())[512], '\x1a');
}

// The create reports the whole of it: the write and the close; a file it could not
// complete does not stay.
TEST_F(Memos, CreateReportsItsWriteAndClose) {
  for (FileOp op : {FileOp::Create, FileOp::Write, FileOp::Close}) {
    SCOPED_TRACE(static_cast<int>(op));
    files.ArmFault(op, 1, storage::FaultAction::Fail, Status::AccessDenied);
    const int fds = OpenDescriptorCount();
    EXPECT_EQ(MemoFile::Create(files, Path()), Status::AccessDenied);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_FALSE(files.Exists(Path()));
    files.ClearFaults();
  }
}

TEST_F(Memos, OpenFailuresLeaveNothing) {
  struct OpenCase {
    const char* what;
    std::string bytes;  // empty: no file
    Status status;
  };
  const OpenCase cases[] = {
      {"missing", "", Status::FileNotFound},
      {"100 bytes", std::string(100, '\0'), Status::ShortRead},
      {"511 bytes", std::string(511, '\0'), Status::ShortRead},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(Path().c_str());
    if (!c.bytes.empty()) WriteFileBytes(Path(), c.bytes);
    const int fds = OpenDescriptorCount();
    EXPECT_EQ(MemoFile::Open(files, Path(), Sharing::Shared).status(), c.status);
    EXPECT_EQ(OpenDescriptorCount(), fds);
  }
}

TEST_F(Memos, BlockTexts) {
  EXPECT_EQ(BlockTextView(storage::MakeBlockText(1)), "         1");
  EXPECT_EQ(BlockTextView(storage::MakeBlockText(2147483647)), "2147483647");
  struct ParseCase {
    const char* text;
    bool ok;
    int64_t block;
  };
  const ParseCase cases[] = {
      {"         1", true, 1},
      {"12", true, 12},
      {"0000000012", true, 12},
      {"9999999999", true, 9999999999LL},
      {"", false, 0},
      {"          ", false, 0},
      {"   abc    ", false, 0},
      {"        -1", false, 0},
      {"        +1", false, 0},
      {"     12   ", false, 0},
      {"12345678901", false, 0},
      {"1 2", false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t block = -7;
    EXPECT_EQ(storage::ParseBlockText(c.text, block), c.ok);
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
      {0, 1, 1},       {510, 511, 1},   {511, 512, 2},
      {1023, 1024, 3}, {4095, 4096, 9}, {5000, 4096, 9},  // cut to the buffer's size - 1 bytes
  };
  OpenFresh();
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes buf(5001, 0);
    std::memset(buf.data(), 'a', c.length);
    const int32_t before = memo->NextFreeBlock();
    const storage::Result<storage::BlockText> block =
        Locked(*memo, [&] { return memo->AppendText(std::span(buf.data(), Limit)); });
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(BlockTextView(*block), BlockTextView(storage::MakeBlockText(before)));
    EXPECT_EQ(memo->NextFreeBlock(), before + c.advance);
    EXPECT_EQ(NextFreeInFile(), before + c.advance);
    EXPECT_EQ(buf[c.written - 1], 0x1A);  // terminated in the caller's buffer
    const std::string f = ReadFileBytes(Path());
    const size_t at = static_cast<size_t>(before) * 512;
    ASSERT_GE(f.size(), at + c.written);
    EXPECT_EQ(f.substr(at, c.written), std::string(c.written - 1, 'a') + "\x1a");
    EXPECT_EQ(f.size(), at + c.written);  // nothing written past the 0x1A
  }
}

// The lone end byte of an empty memo file starts no block: the first memo goes to block 1.
// Each append moves block 0, in use, so it ends with two syncs: the journal's entry, then
// the file. In a run block 0 waits for the run's end, and a FileSystem that defers the
// saves' syncs syncs nothing then.
TEST_F(Memos, FirstAppendGoesToBlockOne) {
  OpenFresh();
  files.ClearFaults();
  EXPECT_EQ(Append("hello\r\n"), "         1");
  EXPECT_EQ(files.Calls(FileOp::Sync), 2);
  EXPECT_EQ(NextFreeInFile(), 2);
  {
    const storage::DeferredSaveSyncs deferred(files);
    Bytes buf(Limit, 0);
    const storage::Result<storage::BlockText> block =
        Locked(*memo, [&] { return memo->AppendText(buf, storage::MemoHeader::AtRunEnd); });
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(BlockTextView(*block), "         2");
    EXPECT_EQ(NextFreeInFile(), 2);
    // Given back, as an abandoned run gives its memos back: the file as it was.
    const storage::Result<bool> given = Locked(*memo, [&] { return memo->GiveBack(2, 520); });
    EXPECT_TRUE(given.ok() && *given);
    EXPECT_EQ(ReadFileBytes(Path()).size(), 520u);
  }
  EXPECT_EQ(files.Calls(FileOp::Sync), 2);
  EXPECT_EQ(Append(""), "         2");
  EXPECT_EQ(Read("         2"), "");
  EXPECT_EQ(Read("1"), "hello\r\n");
  // A failed sync is the append's failure.
  files.ArmFault(FileOp::Sync, 1, storage::FaultAction::Fail, Status::GeneralFailure);
  Bytes buf(Limit, 0);
  EXPECT_EQ(Locked(*memo, [&] { return memo->AppendText(buf); }).status(), Status::GeneralFailure);
}

// Another memo file's appends are seen: block 0 is read again before each append.
TEST_F(Memos, TwoFilesAppendInTurn) {
  OpenFresh();
  storage::Result<MemoFile> other = MemoFile::Open(files, Path(), Sharing::Shared);
  ASSERT_TRUE(other.ok());
  storage::Result<MemoFile> third = MemoFile::Open(files, Path(), Sharing::Shared);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(Append("one"), "         1");
  ASSERT_EQ(third->ReadHeader(), Status::Ok);
  EXPECT_EQ(third->NextFreeBlock(), 2);
  EXPECT_EQ(other->NextFreeBlock(), 1);  // a stale copy does not matter
  Bytes buf(Limit, 0);
  std::memcpy(buf.data(), "two", 3);
  const storage::Result<storage::BlockText> block =
      Locked(*other, [&] { return other->AppendText(buf); });
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(BlockTextView(*block), "         2");
  EXPECT_EQ(Append("three"), "         3");
  EXPECT_EQ(Read("1"), "one");
  EXPECT_EQ(Read("2"), "two");
  EXPECT_EQ(other->Close(), Status::Ok);
  EXPECT_EQ(third->Close(), Status::Ok);
}

TEST_F(Memos, ReadStatuses) {
  // Memo at block 1 (two blocks) and a last memo at block 3 that ends early in the file.
  MemoSpec spec;
  spec.nextFree = 4;
  spec.memos = {{1, std::string(600, 'b') + "\x1a"}, {3, "last\x1a"}};
  OpenBytes(MakeMemoFile(spec));
  struct ReadCase {
    const char* block;
    Status status;
    bool untouched;
  };
  const ReadCase cases[] = {
      {"         3", Status::Ok, false},        // the last memo: shorter than the buffer, no error
      {"         4", Status::ShortRead, true},  // at the end of the file
      {"9999999999", Status::ShortRead, true},  // far past it: no wrap-around
      {"          ", Status::NoField, true},
      {"   abc    ", Status::NoField, true},
      {"        -1", Status::NoField, true},
      {"         0", Status::NoField, true},  // the header is no memo
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.block);
    Bytes buf(Limit, 0x77);
    EXPECT_EQ(memo->ReadText(c.block, buf), c.status);
    if (c.untouched) {
      EXPECT_EQ(buf, Bytes(Limit, 0x77));
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 5), "last\x1a");
      EXPECT_EQ(buf[5], 0x77);  // beyond the file's end: left as it was
    }
  }
  // A buffer that cannot hold a text and its end byte is refused before anything is done.
  const std::string before = ReadFileBytes(Path());
  Bytes small(2, 'x');
  EXPECT_EQ(memo->ReadText("1", small), Status::MemoBufferTooSmall);
  EXPECT_EQ(Locked(*memo, [&] { return memo->AppendText(small); }).status(),
            Status::MemoBufferTooSmall);
  EXPECT_EQ(Locked(*memo, [&] { return memo->RewriteText("1", small); }).status(),
            Status::MemoBufferTooSmall);
  EXPECT_EQ(small, Bytes(2, 'x'));
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

// An edited memo, shorter, as long or longer than its old blocks, is always stored as a
// new memo after everything the file holds: the old memo, the memo after it and the area
// of the next append are never written into.
TEST_F(Memos, RewriteGoesToFreshBlocks) {
  struct RewriteCase {
    const char* what;
    std::string oldMemo;  // bytes at block 1 (with its end bytes)
    int32_t nextFree;
    size_t newLength;
    int32_t blocks;  // the new memo takes: its text and end byte, and a block more when
                     // they fill their last one
  };
  const std::string b600 = std::string(600, 'o') + "\x1a";
  const RewriteCase cases[] = {
      {"shorter", b600, 3, 100, 1},
      {"same blocks", b600, 3, 1023, 3},
      {"one byte too long", b600, 3, 1024, 3},
      {"grown by blocks", std::string(10, 'o') + "\x1a", 2, 2000, 4},
      // written by a program that packs memos tightly: 511 bytes and 0x1A fill block 1
      {"exactly one block", std::string(511, 'o') + "\x1a", 2, 511, 2},
      // another program ends memos with two 0x1A
      {"two end bytes", std::string(509, 'o') + "\x1a\x1a", 2, 510, 1},
      // a memo longer than the buffer, written by another program
      {"long foreign memo", std::string(6000, 'o') + "\x1a", 13, 4095, 9},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t nextBlock = c.nextFree;
    MemoSpec spec;
    spec.nextFree = nextBlock + 1;
    spec.memos = {{1, c.oldMemo}, {nextBlock, "NEXT MEMO\x1a"}};
    OpenBytes(MakeMemoFile(spec));
    const std::string before = ReadFileBytes(Path());

    Bytes buf(Limit, 0);
    std::memset(buf.data(), 'n', c.newLength);
    files.ClearFaults();
    const storage::Result<storage::BlockText> rewritten =
        Locked(*memo, [&] { return memo->RewriteText("         1", buf); });
    ASSERT_TRUE(rewritten.ok());
    EXPECT_EQ(files.Calls(FileOp::Sync), 2);  // the journal's entry, then the file
    const std::string after = ReadFileBytes(Path());
    const int32_t at = nextBlock + 1;
    EXPECT_EQ(BlockTextView(*rewritten), BlockTextView(storage::MakeBlockText(at)));
    EXPECT_EQ(Read(BlockTextView(*rewritten)), std::string(c.newLength, 'n'));
    EXPECT_EQ(NextFreeInFile(), at + c.blocks);
    // Everything before the new memo is as it was, block 0 aside.
    EXPECT_TRUE(after.substr(512, before.size() - 512) == before.substr(512));
  }
}

// Two records that name one block (a damaged data set): an edit of one never changes the
// other's text.
TEST_F(Memos, RewriteOfASharedBlockLeavesTheOtherRecordsText) {
  OpenFresh();
  const std::string shared = Append("shared text");
  Bytes buf(Limit, 0);
  std::memcpy(buf.data(), "edited", 6);
  const storage::Result<storage::BlockText> edited =
      Locked(*memo, [&] { return memo->RewriteText(shared, buf); });
  ASSERT_TRUE(edited.ok());
  EXPECT_NE(BlockTextView(*edited), shared);
  EXPECT_EQ(Read(shared), "shared text");
  EXPECT_EQ(Read(BlockTextView(*edited)), "edited");
}

// Block 0 says 3, but record 2's memo starts at block 3 and runs into block 4: the next
// memo goes after the blocks the file holds, and record 2's text stays. An unshared file
// (no other writer) knows its size from its own appends after the first.
TEST_F(Memos, AppendNeverWritesBelowTheBlocksTheFileHolds) {
  for (const Sharing sharing : {Sharing::Shared, Sharing::Unshared}) {
    SCOPED_TRACE(static_cast<int>(sharing));
    files.ClearFaults();
    AppendAfterTheBlocksHeld(sharing);
    EXPECT_EQ(files.Calls(FileOp::Size), sharing == Sharing::Shared ? 4 : 1);
  }
}

void Memos::AppendAfterTheBlocksHeld(Sharing sharing) {
  MemoSpec spec;
  spec.nextFree = 3;
  spec.memos = {{1, "record 1\x1a"}, {3, std::string(700, '2') + "\x1a"}};
  OpenBytes(MakeMemoFile(spec), sharing);
  const std::string before = ReadFileBytes(Path());
  ASSERT_EQ(before.size(), 3u * 512 + 701);
  EXPECT_EQ(Append("new memo"), "         5");
  EXPECT_EQ(NextFreeInFile(), 6);
  EXPECT_EQ(Read("3"), std::string(700, '2'));
  EXPECT_EQ(Read("5"), "new memo");
  const std::string after = ReadFileBytes(Path());
  EXPECT_TRUE(after.substr(512, before.size() - 512) == before.substr(512));
  // The same for an edit, and for a file that ends on a block's last byte.
  Bytes buf(Limit, 0);
  std::memset(buf.data(), 'e', 511);
  ASSERT_EQ(Locked(*memo, [&] { return memo->WriteHeader(1); }), Status::Ok);
  const storage::Result<storage::BlockText> edited =
      Locked(*memo, [&] { return memo->RewriteText("1", buf); });
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(BlockTextView(*edited), "         6");
  ASSERT_EQ(Locked(*memo, [&] { return memo->WriteHeader(2); }), Status::Ok);
  EXPECT_EQ(Append("after a full block"), "         7");
  EXPECT_EQ(Read("5"), "new memo");
  EXPECT_EQ(Read("6"), std::string(511, 'e'));
}

TEST_F(Memos, RewriteRefusals) {
  MemoSpec spec;
  spec.nextFree = 2;
  spec.memos = {{1, "one\x1a"}};
  OpenBytes(MakeMemoFile(spec));
  const std::string before = ReadFileBytes(Path());
  struct RefuseCase {
    const char* block;
    Status status;
  };
  const RefuseCase cases[] = {{"   abc    ", Status::NoField},   {"        -1", Status::NoField},
                              {"         0", Status::NoField},   {"          ", Status::NoField},
                              {"         2", Status::ShortRead}, {"9999999999", Status::ShortRead}};
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.block);
    Bytes buf(Limit, 0);
    std::memcpy(buf.data(), "text", 4);
    EXPECT_EQ(Locked(*memo, [&] { return memo->RewriteText(c.block, buf); }).status(), c.status);
    EXPECT_EQ(ReadFileBytes(Path()), before);
  }
}

TEST_F(Memos, FailedAppendChangesNothing) {
  OpenFresh();
  Append("first");
  const std::string before = ReadFileBytes(Path());
  Bytes buf(Limit, 0);
  std::memcpy(buf.data(), "second", 6);
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::Fail, Status::ShortWrite);
  EXPECT_EQ(Locked(*memo, [&] { return memo->AppendText(buf); }).status(), Status::ShortWrite);
  files.ClearFaults();
  EXPECT_EQ(ReadFileBytes(Path()), before);
  // A damaged block 0 naming block 0 as free would put the memo over the header.
  ASSERT_EQ(Locked(*memo, [&] { return memo->WriteHeader(0); }), Status::Ok);
  const std::string damaged = ReadFileBytes(Path());
  EXPECT_EQ(Locked(*memo, [&] { return memo->AppendText(buf); }).status(), Status::NotTable);
  EXPECT_EQ(ReadFileBytes(Path()), damaged);
}

TEST_F(Memos, FindMemoEnd) {
  MemoSpec spec;
  spec.nextFree = 20;
  spec.memos = {{1, std::string(5000, 'x') + "\x1a"}, {12, "no end"}};
  OpenBytes(MakeMemoFile(spec));
  struct EndCase {
    int64_t block;
    int64_t limit;
    Status status;
    int64_t length;
    bool ended;
  };
  const EndCase cases[] = {
      {1, 1 << 20, Status::Ok, 5000, true},    {1, 1000, Status::Ok, 1000, false},
      {12, 1 << 20, Status::Ok, 6, false},     {13, 1 << 20, Status::ShortRead, 0, false},
      {0, 1 << 20, Status::NoField, 0, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.block);
    const storage::Result<storage::MemoEnd> end = memo->FindEnd(c.block, c.limit);
    EXPECT_EQ(end.status(), c.status);
    if (end) {
      EXPECT_EQ(end->length, c.length);
      EXPECT_EQ(end->ended, c.ended);
    }
  }
}

}  // namespace
