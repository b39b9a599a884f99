// The programs run in-process (programs_in_process.h).
#include "tests/app/programs_in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/qrk_run.h"
#include "app/qrkfind_run.h"
#include "functions/session.h"
#include "tests/support/test_screen.h"

namespace {

// Standard output and standard error pointed at the file open on into for its lifetime.
class OutputTo {
 public:
  explicit OutputTo(int into) {
    // Text buffered earlier is flushed first, or it would come out in the new target. A negative
    // into leaves both streams where they are.
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      saved_[i] = dup(Streams[i]);
      if (into >= 0) dup2(into, Streams[i]);
    }
  }
  ~OutputTo() {
    // What the run left in the buffers must reach its target before the old descriptors come back.
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] < 0) continue;
      dup2(saved_[i], Streams[i]);
      close(saved_[i]);
    }
  }
  // A copy would restore and close the same saved descriptors a second time.
  OutputTo(const OutputTo&) = delete;
  OutputTo& operator=(const OutputTo&) = delete;

 private:
  static constexpr std::array<int, 2> Streams = {STDOUT_FILENO, STDERR_FILENO};
  std::array<int, 2> saved_ = {-1, -1};
};

template <typename Run>
int ToItsMenu(storage::FileSystem& files, Run run) {
  functions::Session session(files, TestScreen());
  // The key is queued before the run starts, so the menu finds it waiting and is left at once.
  ScriptReset();
  ScriptText("x");
  return run(session, app::StartOptions{});
}

int Run(QrkdbCommand command, storage::FileSystem& files, std::string_view directory,
        const std::vector<const char*>& args, int into) {
  // Restores the streams when this function returns, so callers may read or close the target right
  // after.
  const OutputTo output(into);
  tools::CommandRun run{files, std::string(directory) + (directory.empty() ? "" : "/")};
  return command(run, args);
}

}  // namespace

int RunQrkToItsMenu(storage::FileSystem& files) { return ToItsMenu(files, app::RunQrk); }

int RunQrkFindToItsMenu(storage::FileSystem& files) { return ToItsMenu(files, app::RunQrkFind); }

QrkdbRun RunQrkdb(QrkdbCommand command, storage::FileSystem& files, std::string_view directory,
                  const std::vector<const char*>& args) {
  std::FILE* kept = std::tmpfile();
  QrkdbRun done;
  // Without a temporary file the command still runs, its output goes to the usual streams and only
  // the exit status is returned.
  done.exit = Run(command, files, directory, args, kept != nullptr ? fileno(kept) : -1);
  if (kept == nullptr) return done;
  // Both streams wrote through duplicates of this file's descriptor, which share one offset: their
  // texts follow each other, and the offset now stands at the end.
  std::rewind(kept);
  std::array<char, 4096> chunk{};
  for (std::size_t n = 0; (n = std::fread(chunk.data(), 1, chunk.size(), kept)) > 0;) {
    done.output.append(chunk.data(), n);
  }
  std::fclose(kept);
  return done;
}

int RunQrkdbQuietly(QrkdbCommand command, storage::FileSystem& files, std::string_view directory,
                    const std::vector<const char*>& args) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int exit = Run(command, files, directory, args, null);
  if (null >= 0) close(null);
  return exit;
}
