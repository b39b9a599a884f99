// qrk: the full record keeper. Options as in man/qrk.1; the exit status is RunQrk's once
// it runs.
#include <optional>

#include "app/qrk_run.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "options/program_options.h"
#include "storage/posix_file_system.h"

namespace {

constexpr options::ProgramTexts Qrk{
    .name = "qrk",
    .version = "qrk 1.32a\n",
    .synopsis =
        "usage: qrk [-d DIR | --data DIR | --data=DIR]\n"
        "       qrk -h | --help\n"
        "       qrk -V | --version\n",
    .details = "",
};

}  // namespace

int main(int argc, char** argv) {
  storage::PosixFileSystem files;
  if (std::optional<int> done = options::TakeCommandLine(Qrk, argc, argv, files)) return *done;
  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  functions::Session session(files, screen);
  return app::RunQrk(session);
}
