// The child of RunAsSecondUser, and the pipe that brings back its output.
#include "tests/support/second_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int Refused = 77;  // the child's exit code when it could not change user
}

SecondUserRun RunAsSecondUser(const std::function<std::string()>& work) {
  SecondUserRun run;
  if (geteuid() != 0) {
    run.whyNot = "only root can act as a second user";
    return run;
  }
  int ends[2];
  if (pipe(ends) != 0) {
    run.whyNot = "no pipe to the child";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (setgroups(0, nullptr) != 0 || setgid(SecondUserId) != 0 || setuid(SecondUserId) != 0) {
      _exit(Refused);
    }
    const std::string output = work();
    std::size_t done = 0;
    while (done < output.size()) {
      const ssize_t n = write(ends[1], output.data() + done, output.size() - done);
      if (n <= 0) _exit(2);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  char chunk[4096];
  ssize_t n;
  while ((n = read(ends[0], chunk, sizeof chunk)) > 0)
    run.output.append(chunk, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  const bool ended = child > 0 && waitpid(child, &status, 0) == child;
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == Refused) {
    run.whyNot = "the system refused to change the user (setuid)";
    return run;
  }
  run.ran = true;
  // What the test then compares shows it: the work did not come to its end.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) run.output += "<the child failed>";
  return run;
}
