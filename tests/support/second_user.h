// Work done as a second, unprivileged user, for the tests of a data directory shared with
// other users: a forked child becomes the user nobody and hands back what the work
// returned. Only root can become another user; elsewhere, or where the system refuses it,
// the work is not done and the caller skips with the reason.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

constexpr uid_t SecondUserId = 65534;  // nobody, and its group

struct SecondUserRun {
  bool ran = false;    // the child became the second user (then output is all there is)
  std::string output;  // what the work returned; "<the child failed>" ends it otherwise
  std::string whyNot;  // why it did not run
};

// Runs work in a child process as the second user (no supplementary groups).
SecondUserRun RunAsSecondUser(const std::function<std::string()>& work);
