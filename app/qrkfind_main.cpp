// qrkfind: the find-only edition. Options as in man/qrkfind.1; the exit status is
// RunQrkFind's once it runs.
#include <optional>

#include "app/qrkfind_run.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "options/program_options.h"
#include "storage/posix_file_system.h"

namespace {

constexpr options::ProgramTexts QrkFind{
    .name = "qrkfind",
    .version = "qrkfind 1.32b\n",
    .synopsis =
        "usage: qrkfind [-d DIR | --data DIR | --data=DIR]\n"
        "       qrkfind -h | --help\n"
        "       qrkfind -V | --version\n",
    .details = "",
};

}  // namespace

int main(int argc, char** argv) {
  storage::PosixReadFileSystem files;
  if (std::optional<int> done = options::TakeCommandLine(QrkFind, argc, argv, files)) return *done;
  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  functions::Session session(files, screen);
  return app::RunQrkFind(session);
}
