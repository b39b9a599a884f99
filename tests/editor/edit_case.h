// EditMemo as a user drives it: a text, a key script, and the text, cursor line and
// column, top line, horizontal offset, reported errors and warning sounds afterwards.
// The editor asserts its text and window invariants after every command in this build.
// The cases stand in edit_*_test.cpp by subject, each file its own instantiation of
// EditMemoCase, so that no single file holds them all.
#pragma once
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

struct EditCase {
  const char* name;
  EditorSetup setup;
  Keys keys;
  std::string want;  // the text afterwards, without its end mark
  int line = 1, col = 1, top = 1, offset = 0;
  std::vector<editor::MemoError> codes{};  // given to the error hook, in order
  int bells = 0;                           // warning sounds: each refused character or line break
  bool readOnly = false;
};

void PrintTo(const EditCase& c, std::ostream* os);
std::string CaseName(const testing::TestParamInfo<EditCase>& info);

class EditMemoCase : public EditorTest, public testing::WithParamInterface<EditCase> {};
