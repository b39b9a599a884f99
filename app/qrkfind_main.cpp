// qrkfind: the find-only edition. No arguments; exit code 0 on every path.
#include "app/qrkfind_run.h"

int main() {
  storage::FileSystem files;
  Session session(files);
  return RunQrkFind(session);
}
