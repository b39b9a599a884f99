// The session of one program run: everything the screens share, made by the program's
// main and passed by reference to the start-up, the menu and every user function. Each
// routine below takes only the part it needs (the record layer the open files and a
// buffer, the title the screen, the edition and the attributes). A test makes two sessions
// to play two stations in one process, each on a screen of its own: their files and locks
// conflict as two programs' do.
#pragma once
#include <cassert>
#include <memory>
#include <optional>
#include <span>

#include "console/keys.h"
#include "console/screen.h"
#include "editor/memo_editor.h"
#include "pack/pack.h"
#include "record/find_prefilter.h"
#include "record/memo_text.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/station.h"
#include "storage/status.h"
#include "storage/table.h"
#include "ui/edition.h"
#include "ui/screen_attributes.h"

namespace functions {

struct Session {
  Session(storage::FileSystem& fileSystem, console::Screen& sessionScreen)
      : files(fileSystem), screen(sessionScreen) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The open data files, from the start-up on (the open table and memo file).
  storage::Table& Table() {
    assert(table.has_value());
    return *table;
  }
  storage::MemoFile& Memo() {
    assert(memo.has_value());
    return *memo;
  }
  // The memo buffer, from the start-up on.
  std::span<uint8_t> MemoBytes() {
    assert(memoBuffer != nullptr);
    return *memoBuffer;
  }

  storage::FileSystem& files;                            // every file of the run goes through it
  console::Screen& screen;                               // every drawing and key of the run
  const ui::Edition* edition = &ui::QrkEdition;          // the program's, set by the start-up
  ui::ScreenAttributes attributes = ui::MonoAttributes;  // by video mode, set by the start-up
  storage::Station station;                              // joined from start-up to shut-down
  // What the start-up recovery of a cut-off pack left: the start-up shows it instead of
  // PackUnfinished when the recovery could not finish.
  pack::Recovery packRecovery;
  // What the start-up recovery of a save a power cut left unfinished answered (the
  // journal, storage/journal.h): the start-up shows it when it failed.
  storage::Status journalRecovery = storage::Status::Ok;
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;
  // Allocated once by the start-up (its allocation is the low-memory test): every memo
  // read, import and store goes through it.
  std::unique_ptr<record::MemoBuffer> memoBuffer;

  // The memo editor of the enter and edit functions: its own text buffer and its record.
  record::MemoBuffer editorBuffer{};
  editor::MemoEditor memoEditor{};
  // Where the memo editor takes its keys from; null: the screen's keystrokes. A test sets
  // another source to let a second station work while this one sits in the editor.
  console::KeySource editorKeys = nullptr;

  // The find walk's read-ahead; cleared, the walk examines every record itself (a test
  // compares the two walks). Its buffers come from the heap at the first find: on the
  // stack, where a session usually is, they make the walk slower.
  bool findReadsAhead = true;
  std::unique_ptr<record::FindRun> findRun;
};

}  // namespace functions
