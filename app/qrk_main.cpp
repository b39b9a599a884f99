// qrk: the full record keeper. No arguments; exit code 0 on every path.
#include "app/qrk_run.h"

int main() {
  storage::FileSystem files;
  return RunQrk(files);
}
