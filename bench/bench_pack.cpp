// The pack of both data files, as the remove function runs it (the pack access taken, the
// chosen record marked, every kept record and memo copied, the commit, the copy over
// "QRK.DBF", the memo swap), on generated data sets of 10,000, 100,000 and 1,000,000
// records with one marked record and (below a million) with 100. Figures in seconds, the
// best of three runs; the scripted console stands in for the terminal. Beside each set's
// pack, in the same run: `cp` of both files into a fresh directory and an fsync of both
// copies, and the pack's ratio to it (the pack writes the same bytes and a little more,
// so 1 means it costs what copying the files costs).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/data_files.h"
#include "app/start_up.h"
#include "console/script.h"
#include "functions/session.h"
#include "pack/pack.h"
#include "storage/data_set_files.h"
#include "storage/posix_file_system.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tools/data_set.h"
#include "ui/edition.h"

using tools::FillDataSet;
using tools::InitDataSet;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t MemoBytes = 300;
constexpr int Runs = 3;

void Fail(const char* what) {
  std::fprintf(stderr, "bench_pack: %s\n", what);
  std::exit(1);
}

// A data set of count generated records in a directory of its own.
fs::path MakeModel(const fs::path& base, int32_t count) {
  fs::path dir = base / ("model-" + std::to_string(count));
  fs::create_directory(dir);
  storage::PosixFileSystem files;
  std::string message;
  if (!IsOk(InitDataSet(files, dir.string(), message))) Fail(message.c_str());
  if (!IsOk(
          FillDataSet(files, dir.string(), 1, static_cast<storage::RecordNo>(count), MemoBytes))) {
    Fail("cannot fill the data set");
  }
  return dir;
}

// Starts the program's shell on a fresh copy of model and marks `marks` records spread
// over the table.
void StartOnCopy(functions::Session& session, const fs::path& model, const fs::path& work,
                 int32_t count, int32_t marks) {
  fs::remove_all(work);
  fs::create_directory(work);
  for (std::string_view f : {storage::DataTableName, storage::DataMemoName}) {
    fs::copy_file(model / f, work / f);
  }
  fs::current_path(work);
  if (!app::StartUp(session, ui::QrkEdition)) Fail("cannot start on the data set");
  for (int32_t k = 0; k < marks; ++k) {
    if (!IsOk(
            session.Table().MarkDeleted(static_cast<storage::RecordNo>(1 + k * (count / marks))))) {
      Fail("cannot mark a record");
    }
  }
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double Pack(const fs::path& model, const fs::path& work, int32_t count, int32_t marks) {
  storage::PosixFileSystem files;
  console::ScriptBackend script;
  console::Screen screen(script);
  functions::Session session(files, screen);
  StartOnCopy(session, model, work, count, marks);
  const Clock::time_point start = Clock::now();
  bool packed = false;
  {
    storage::PackAccess access(session.station);
    if (!access) Fail("no pack access");
    // Record 1 carries its mark already, as the others chosen do.
    const pack::PackResult result =
        pack::PackDataFiles(files, session.Table(), session.Memo(), session.MemoBytes(), 1);
    if (result.keepMutex) access.KeepMutex();
    packed = result.finished;
  }
  const double seconds = Seconds(start);
  if (!packed || session.Table().Count() != static_cast<storage::RecordNo>(count - marks)) {
    Fail("the pack did not finish");
  }
  app::CloseDataFiles(session);
  return seconds;
}

// `cp` of both files of model into a fresh directory, then both copies synced.
double CopyAndSync(const fs::path& model, const fs::path& work) {
  fs::current_path(model.parent_path());  // not in work, which goes now
  fs::remove_all(work);
  fs::create_directory(work);
  const Clock::time_point start = Clock::now();
  const std::string command = "cp '" + (model / storage::DataTableName).string() + "' '" +
                              (model / storage::DataMemoName).string() + "' '" + work.string() +
                              "'";
  if (std::system(command.c_str()) != 0) Fail("cp failed");
  for (std::string_view f : {storage::DataTableName, storage::DataMemoName}) {
    const int fd = open((work / f).c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) Fail("cannot sync the copy");
    close(fd);
  }
  const int dir = open(work.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) Fail("cannot sync the copy's directory");
  close(dir);
  return Seconds(start);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrk-bench-pack-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("no temporary directory");
  const fs::path base = pattern;
  const fs::path work = base / "work";

  std::printf("pack of both files (best of %d runs, memos of %d bytes)\n", Runs, MemoBytes);
  for (int32_t count : {10000, 100000, 1000000}) {
    const fs::path model = MakeModel(base, count);
    double copy = 1e9;
    for (int run = 0; run < Runs; ++run) copy = std::min(copy, CopyAndSync(model, work));
    std::printf("  %7d records: cp of both files + fsync %8.3f s\n", count, copy);
    for (int32_t marks : {1, 100}) {
      if (marks > 1 && count >= 1000000) continue;
      double best = 1e9;
      for (int run = 0; run < Runs; ++run) best = std::min(best, Pack(model, work, count, marks));
      std::printf("  %7d records, %3d marked: %8.3f s  %5.2f x the copy\n", count, marks, best,
                  best / copy);
    }
    fs::remove_all(model);
  }
  fs::current_path(base.parent_path());
  fs::remove_all(base);
  return 0;
}
