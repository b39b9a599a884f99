// The ending signals: each restores the terminal and then ends the process by itself; a
// hold makes one wait until the step under it is done; SIGPIPE and SIGXFSZ are ignored.
// Each case runs in a child process of its own (a death test).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ending_signals.h"

namespace {

// Where the child notes what happened, in order: the steps it made and the restore.
int NotesFd = -1;

void Note(const char* what) {
  const ssize_t n = write(NotesFd, what, std::char_traits<char>::length(what));
  static_cast<void>(n);
}

void RestoreNoted() { Note("restored "); }

class EndingSignals : public testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(path_, sizeof path_, "/tmp/qrk-signals-XXXXXX");
    NotesFd = mkstemp(path_);
    ASSERT_GE(NotesFd, 0);
  }
  void TearDown() override {
    close(NotesFd);
    unlink(path_);
  }
  std::string Notes() {
    char text[256] = {};
    const ssize_t n = pread(NotesFd, text, sizeof text - 1, 0);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
  }
  char path_[64];
};

TEST_F(EndingSignals, EachRestoresTheTerminalAndEndsTheProcessByItself) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGRTMIN + 2}) {
    SCOPED_TRACE(sig);
    ASSERT_EQ(ftruncate(NotesFd, 0), 0);
    ASSERT_EQ(lseek(NotesFd, 0, SEEK_SET), 0);
    EXPECT_EXIT(
        {
          console::InstallEndingSignals(RestoreNoted);
          raise(sig);
          Note("went on ");
        },
        testing::KilledBySignal(sig), "");
    EXPECT_EQ(Notes(), "restored ");
  }
}

TEST_F(EndingSignals, AHeldSignalEndsTheProcessWhenTheStepIsDone) {
  EXPECT_EXIT(
      {
        console::InstallEndingSignals(RestoreNoted);
        {
          const console::EndingSignalsHeld hold;
          raise(SIGTERM);
          Note("step ");
          {
            const console::EndingSignalsHeld inner;  // holds nest: the outer one decides
            Note("inner ");
          }
          Note("done ");
        }
        Note("after ");
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(Notes(), "step inner done restored ");
}

TEST_F(EndingSignals, PipeAndFileSizeSignalsAreIgnored) {
  EXPECT_EXIT(
      {
        console::InstallEndingSignals(RestoreNoted);
        raise(SIGPIPE);
        raise(SIGXFSZ);
        Note("went on");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Notes(), "went on");
}

// The terminal's own restore: its reset bytes reach the terminal (here the notes, as the
// child's standard output) at a signal and at an exit while it is armed, never after it
// was disarmed.
TEST_F(EndingSignals, TheTerminalRestoreWritesItsBytesWhileArmed) {
  struct Case {
    const char* name;
    bool armed;
    int sig;  // 0: the child exits instead
    std::string notes;
  } cases[] = {
      {"signal while armed", true, SIGTERM, "RESET"},
      {"exit while armed", true, 0, "RESET"},
      {"exit after the stop", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ftruncate(NotesFd, 0), 0);
    ASSERT_EQ(lseek(NotesFd, 0, SEEK_SET), 0);
    auto child = [&] {
      dup2(NotesFd, STDOUT_FILENO);
      console::InstallEndingSignals(console::RestoreTerminal);
      termios modes{};
      tcgetattr(STDIN_FILENO, &modes);  // a test without a terminal: the modes stay unset
      console::SetTerminalRestore(modes, "RESET");
      console::ArmTerminalRestore(true);
      console::ArmTerminalRestore(c.armed);
      if (c.sig != 0) raise(c.sig);
      std::exit(0);
    };
    if (c.sig != 0) {
      EXPECT_EXIT(child(), testing::KilledBySignal(c.sig), "");
    } else {
      EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(Notes(), c.notes);
  }
}

}  // namespace
