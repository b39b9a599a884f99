// qrk: the full record keeper. No arguments; exit code 0 on every path.
#include "app/qrk_run.h"

int main() {
  storage::FileSystem files;
  Session session(files);
  return RunQrk(session);
}
