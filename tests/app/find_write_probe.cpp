// Linked as qrkfind is linked (qrk_read_only_program), by test_find_only_link.py: with
// QRK_PROBE_FILE_SYSTEM it makes the writing file system, with QRK_PROBE_SYSTEM_CALL it
// writes with a system call of its own; each of those must fail to link. With neither it
// only reads, and links.
#include <unistd.h>

#include "storage/posix_file_system.h"

int main() {
#if defined(QRK_PROBE_FILE_SYSTEM)
  storage::PosixFileSystem files;
#elif defined(QRK_PROBE_SYSTEM_CALL)
  if (::pwrite(1, "x", 1, 0) != 1) return 1;
  storage::PosixReadFileSystem files;
#else
  storage::PosixReadFileSystem files;
#endif
  return files.Exists("QRK.DBF") ? 0 : 1;
}
