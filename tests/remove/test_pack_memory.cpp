// A removal while the heap is short: every allocation the remove function makes is made to
// fail in turn, once and from then on (the heap used up). No exception leaves it; a pack
// that had not the memory it needs is undone and says so ("not enough memory" and the
// status 8 on its panel); its temporary files do not stay, and the session works on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/user_functions.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/test_screen.h"

namespace {

std::vector<TestRecord> Records() {
  return {{"One", MemoOf({"memo one"})},
          {"Two", MemoOf({"memo two"})},
          {"Three", std::string(700, 'c') + "\r\n"},
          {"Four", MemoOf({"memo four"})}};
}

class PackMemory : public ScreenTest {
 protected:
  // The removal of record 2 with the nth allocation failing (0: none); false when an
  // exception left the remove function.
  bool Remove(long nth, bool fromThenOn) {
    MakeDataSet(Records());
    StartShell();
    ScriptText("2\rY");
    try {
      const failing_allocations::Armed armed(nth, fromThenOn);
      functions::RemoveFunction(session);
      allocations = failing_allocations::Count();
    } catch (...) {
      return false;
    }
    return true;
  }
  long allocations = 0;
};

TEST_F(PackMemory, EveryAllocationOfARemovalMadeToFail) {
  ASSERT_TRUE(Remove(0, false));
  ASSERT_TRUE(ScreenHas("Success!"));
  app::CloseDataFiles(session);
  const long total = allocations;
  ASSERT_GT(total, 0);
  std::vector<TestRecord> kept = Records();
  kept.erase(kept.begin() + 1);
  for (bool fromThenOn : {false, true}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE((fromThenOn ? "from allocation " : "allocation ") + std::to_string(n) + " of " +
                   std::to_string(total));
      ASSERT_TRUE(Remove(n, fromThenOn)) << "an exception left the removal";
      const bool packed = ScreenHas("Success! Record marked, removed, repacked.");
      EXPECT_EQ(StoredRecords(), AsStored(packed ? kept : Records()));
      if (!packed) {
        EXPECT_TRUE(ScreenHas("Not enough memory, record not removed !")) << ScreenDump();
        EXPECT_EQ(ScreenText(34, 20, 12), " Error #  8.");
      }
      EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
      EXPECT_FALSE(PackFilesLeft());
      EXPECT_TRUE(PackLocksFree());
      ExpectHandlesInStep(session);
      app::CloseDataFiles(session);
    }
  }
}

}  // namespace
