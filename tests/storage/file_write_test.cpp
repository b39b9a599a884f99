// A positioned write as the kernel may answer it: cut short, interrupted by a signal, or
// stopped by the file size limit. A short or interrupted write is finished; one that
// cannot be finished is reported; none is ever taken as done. pwrite is wrapped at link
// time (-Wl,--wrap=pwrite) so that the next call can be made to answer short or EINTR.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "storage/file_system.h"
#include "storage/posix_file_system.h"
#include "tests/storage/engine_fixture.h"

namespace {

enum class Answer { AsAsked, Short, Interrupted };
std::atomic<Answer> next{Answer::AsAsked};

}  // namespace

extern "C" ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t offset);   // NOLINT
extern "C" ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t offset) {  // NOLINT
  switch (next.exchange(Answer::AsAsked)) {
    case Answer::Short: return __real_pwrite(fd, buf, n > 1 ? n / 2 : n, offset);
    case Answer::Interrupted: errno = EINTR; return -1;
    case Answer::AsAsked: break;
  }
  return __real_pwrite(fd, buf, n, offset);
}

namespace {

using storage::Status;

TEST(FileWrite, ShortAndInterruptedWritesAreFinished) {
  for (const Answer answer : {Answer::Short, Answer::Interrupted}) {
    SCOPED_TRACE(answer == Answer::Short ? "short" : "interrupted");
    TempDir dir;
    storage::PosixFileSystem files;
    storage::Result<storage::File> file = files.CreateNew(dir / "F");
    ASSERT_TRUE(file.ok());
    const std::vector<uint8_t> bytes(1000, 'x');
    next = answer;
    EXPECT_EQ(file->Write(0, bytes), Status::Ok);
    EXPECT_EQ(next.load(), Answer::AsAsked) << "the write was never made";
    EXPECT_EQ(file->Close(), Status::Ok);
    EXPECT_EQ(ReadFileBytes(dir / "F"), std::string(1000, 'x'));
  }
}

// A real short write: with the file size limit at 600 bytes (and SIGXFSZ ignored) the
// kernel writes 600 of 1000 bytes, then refuses the rest. In a child, whose limit it is.
TEST(FileWrite, WriteStoppedByTheFileSizeLimitIsReported) {
  TempDir dir;
  const std::string path = dir / "F";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 600;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    storage::PosixFileSystem files;
    storage::Result<storage::File> file = files.CreateNew(path);
    if (!file) _exit(4);
    const Status written = file->Write(0, std::vector<uint8_t>(1000, 'x'));
    _exit(written == Status::ShortWrite ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was not reported as ShortWrite";
  EXPECT_EQ(ReadFileBytes(path), std::string(600, 'x'));
}

}  // namespace
