// What the benchmarks share: generated data sets in a temporary directory, and a
// pseudo-terminal of 80 x 25 that stands in for the user's terminal.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

// The data set of count generated records with memos of about memoBytes, made once per
// run in $TMPDIR (or /tmp) and removed when the program ends. Aborts when it cannot.
const std::string& BenchDataSet(int count, int memoBytes = 600);

// The records of BenchDataSet(count, memoBytes) in an SQLite database beside it, as the
// table records(number INTEGER PRIMARY KEY, model TEXT, memo TEXT) with the fields' bytes
// as stored, made once per run with the sqlite3 program and removed with the data set.
// Its path; empty (after a message) when sqlite3 cannot be run.
std::string BenchSqliteDatabase(int count, int memoBytes = 600);

// The wall time of one whole run of a program, in milliseconds: from the fork to the
// child's end, its input and output /dev/null. Aborts when it fails.
double WholeProcessMs(const std::vector<std::string>& argv);

// Makes a new pseudo-terminal of 80 x 25 the program's standard input and output, with
// TERM=xterm-256color, so the terminal backend runs on it. master receives the terminal
// side; report is the old standard error, for the figures. false (after a message) when
// no pseudo-terminal can be had.
bool OpenBenchTerminal(const char* program, int& master, FILE*& report);

// What the terminal side has to read, into buf: the bytes read, or 0 when nothing came
// within a few milliseconds. A drain loop never blocks in a read, so that it sees its stop
// flag even when the last output was read before the flag was set.
std::size_t ReadTerminalSide(int master, std::span<char> buf);

// Reads the terminal side and counts its bytes until running turns false.
void CountTerminalBytes(int master, std::atomic<long long>& bytes,
                        const std::atomic<bool>& running);

// The byte count once the terminal side has read everything written so far.
long long SettledBytes(const std::atomic<long long>& bytes);

double SecondsSince(std::chrono::steady_clock::time_point since);

// Does the cursor's row start with text? The find's walk ends with its closing line
// there: the walks check with it that they went through to the end.
inline bool CursorRowShows(const console::Screen& screen, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (screen.Cell(static_cast<int>(i) + 1, screen.WhereY()).ch != static_cast<uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}
