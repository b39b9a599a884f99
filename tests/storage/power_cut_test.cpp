// The power-cut model of tests/support/power_cut.h on small made-up runs: which states
// each kind of operation may leave before and after its sync.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/power_cut.h"

namespace {

using storage::FileId;
using storage::RecordedKind;
using storage::RecordedOp;

constexpr FileId Dir{1, 1};
constexpr FileId A{1, 10};
constexpr FileId B{1, 11};

storage::RecordedName Name(const std::string& text) {
  storage::RecordedName n;
  n.size = static_cast<uint16_t>(text.size());
  std::copy(text.begin(), text.end(), n.text.begin());
  return n;
}

RecordedOp Write(FileId file, uint64_t offset, const std::string& bytes) {
  RecordedOp op;
  op.kind = RecordedKind::Write;
  op.file = file;
  op.offset = offset;
  op.bytes.assign(bytes.begin(), bytes.end());
  return op;
}

RecordedOp OnFile(RecordedKind kind, FileId file, uint64_t offset = 0) {
  RecordedOp op;
  op.kind = kind;
  op.file = file;
  op.offset = offset;
  return op;
}

RecordedOp Named(RecordedKind kind, FileId file, const std::string& name,
                 const std::string& newName = "") {
  RecordedOp op;
  op.kind = kind;
  op.file = file;
  op.directory = Dir;
  op.name = Name(name);
  if (!newName.empty()) {
    op.newDirectory = Dir;
    op.newName = Name(newName);
  }
  return op;
}

using Files = std::map<std::string, std::string>;

// Every state with the last cut it may occur at.
std::map<Files, std::size_t> States(const DirectorySnapshot& before,
                                    const std::vector<RecordedOp>& ops) {
  std::map<Files, std::size_t> states;
  const ReplayResult r = ForEachCutState(before, ops, [&](const CutState& s) {
    EXPECT_TRUE(states.emplace(s.files, s.cut).second) << "a state given twice: " << s.how;
    return true;
  });
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.states, states.size());
  return states;
}

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

TEST(PowerCut, WritesAfterTheLastSyncMayBeLostInAnySubset) {
  const DirectorySnapshot before{Dir, {{"A", A, "aaaa"}}};
  const std::vector<RecordedOp> ops = {Write(A, 0, "XY"), OnFile(RecordedKind::Sync, A),
                                       Write(A, 2, "ZZ"), Write(A, 600, "W")};
  const std::map<Files, std::size_t> expected = {
      {{{"A", "XYaa"}}, 4},
      {{{"A", "XYZZ"}}, 4},
      {{{"A", "XYaa" + Zeros(596) + "W"}}, 4},  // the later write kept, the earlier lost
      {{{"A", "XYZZ" + Zeros(596) + "W"}}, 4},
      {{{"A", "aaaa"}}, 1},  // before the sync, the first write may be lost too
  };
  EXPECT_EQ(States(before, ops), expected);
}

TEST(PowerCut, AWriteAcrossSectorsMayBeTorn) {
  const DirectorySnapshot before{Dir, {{"A", A, std::string(1024, 'a')}}};
  const std::vector<RecordedOp> ops = {Write(A, 0, std::string(1024, 'b'))};
  const std::map<Files, std::size_t> expected = {
      {{{"A", std::string(1024, 'b')}}, 1},
      {{{"A", std::string(1024, 'a')}}, 1},
      {{{"A", std::string(512, 'b') + std::string(512, 'a')}}, 1},
      {{{"A", std::string(512, 'a') + std::string(512, 'b')}}, 1},
  };
  EXPECT_EQ(States(before, ops), expected);
  // A write past the end that is torn leaves zeros where its lost sector was.
  const DirectorySnapshot small{Dir, {{"A", A, std::string(100, 'a')}}};
  const std::vector<RecordedOp> grow = {Write(A, 600, std::string(500, 'c'))};
  const std::map<Files, std::size_t> torn = {
      {{{"A", std::string(100, 'a') + Zeros(500) + std::string(500, 'c')}}, 1},
      {{{"A", std::string(100, 'a')}}, 1},
      {{{"A", std::string(100, 'a') + Zeros(500) + std::string(424, 'c')}}, 1},
      {{{"A", std::string(100, 'a') + Zeros(924) + std::string(76, 'c')}}, 1},
  };
  EXPECT_EQ(States(small, grow), torn);
}

// A model that keeps sectors in part tears a write inside a sector too: the first whole
// sectors and the first bytes of the next one (the tear issue 22's replay is built on).
TEST(PowerCut, ASectorMayBeKeptInPart) {
  const DirectorySnapshot before{Dir, {{"A", A, std::string(1024, 'a')}}};
  const std::vector<RecordedOp> ops = {Write(A, 500, std::string(600, 'b'))};
  std::set<std::string> seen;
  const CutModel model{.partialSectorBytes = {5}};
  const ReplayResult r = ForEachCutState(
      before, ops,
      [&](const CutState& s) {
        seen.insert(s.files.at("A"));
        return true;
      },
      model);
  EXPECT_EQ(r.error, "");
  const std::string a(1024, 'a');
  // The write's three sectors hold 12, 512 and 76 of its bytes.
  EXPECT_TRUE(seen.count(a.substr(0, 500) + std::string(5, 'b') + a.substr(505)));
  EXPECT_TRUE(seen.count(a.substr(0, 500) + std::string(12 + 5, 'b') + a.substr(517)));
  EXPECT_TRUE(seen.count(a.substr(0, 500) + std::string(12 + 512 + 5, 'b')));
  EXPECT_EQ(seen.size(), 11u);  // kept, lost, six tears at whole sectors, three in part
  // Any part of any sector can be put back by hand.
  std::string content = a;
  const SectorPart parts[] = {{2, 4}, {0, 0}, {1, 3}};
  ApplyTornWrite(content, ops[0], 512, parts);
  EXPECT_EQ(content, a.substr(0, 502) + "bb" + a.substr(504) + std::string(1, '\0') + "bb");
}

TEST(PowerCut, CutsArePendingUntilTheSync) {
  const DirectorySnapshot before{Dir, {{"A", A, "abcdef"}}};
  const std::vector<RecordedOp> ops = {OnFile(RecordedKind::Truncate, A, 2), Write(A, 2, "Z"),
                                       OnFile(RecordedKind::Sync, A)};
  const std::map<Files, std::size_t> expected = {
      {{{"A", "abZ"}}, 3},
      {{{"A", "abZdef"}}, 2},  // the write kept, the cut lost
      {{{"A", "ab"}}, 2},
      {{{"A", "abcdef"}}, 2},
  };
  EXPECT_EQ(States(before, ops), expected);
}

// Names change in order, and only a directory sync makes them stay; a file whose create
// is lost is gone with its data, synced or not.
TEST(PowerCut, NamesAfterTheLastDirectorySyncAreUndoneFromTheEnd) {
  const DirectorySnapshot before{Dir, {{"OLD", A, "old"}, {"GONE", B, "gone"}}};
  constexpr FileId New{1, 12};
  const std::vector<RecordedOp> ops = {Named(RecordedKind::Create, New, "NEW"),
                                       Write(New, 0, "new"),
                                       OnFile(RecordedKind::Sync, New),
                                       Named(RecordedKind::Rename, New, "NEW", "OLD"),
                                       Named(RecordedKind::Unlink, B, "GONE"),
                                       OnFile(RecordedKind::SyncDirectory, Dir),
                                       Named(RecordedKind::Rename, New, "OLD", "LAST")};
  const std::map<Files, std::size_t> expected = {
      {{{"LAST", "new"}}, 7},
      {{{"OLD", "new"}}, 7},
      {{{"OLD", "new"}, {"GONE", "gone"}}, 5},
      {{{"OLD", "old"}, {"NEW", "new"}, {"GONE", "gone"}}, 5},
      {{{"OLD", "old"}, {"GONE", "gone"}}, 5},
      {{{"OLD", "old"}, {"NEW", ""}, {"GONE", "gone"}}, 2},  // the create kept, the write not
  };
  EXPECT_EQ(States(before, ops), expected);
}

TEST(PowerCut, LimitsAndErrors) {
  // Many pending writes: every prefix, and every set that lacks one of them.
  const DirectorySnapshot before{Dir, {{"A", A, std::string(20, '.')}}};
  std::vector<RecordedOp> ops;
  for (int i = 0; i < 20; ++i) ops.push_back(Write(A, static_cast<uint64_t>(i), "x"));
  std::set<std::string> seen;
  const ReplayResult r = ForEachCutState(before, ops, [&](const CutState& s) {
    seen.insert(s.files.at("A"));
    return true;
  });
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(seen.count(std::string(20, 'x')));
  EXPECT_TRUE(seen.count("x.xxxxxxxxxxxxxxxxxx"));
  EXPECT_TRUE(seen.count("xxxxx..............."));
  EXPECT_FALSE(seen.count("x.x.xxxxxxxxxxxxxxxx"));  // two lost among 20: not enumerated
  // visit stops the replay.
  int visits = 0;
  EXPECT_EQ(ForEachCutState(before, ops, [&](const CutState&) { return ++visits < 3; }).states, 3u);
  // A name changed in another directory cannot be replayed from this snapshot.
  RecordedOp elsewhere = Named(RecordedKind::Create, B, "X");
  elsewhere.directory = FileId{9, 9};
  const std::vector<RecordedOp> outside = {elsewhere};
  EXPECT_NE(ForEachCutState(before, outside, [](const CutState&) { return true; }).error, "");
}

}  // namespace
