// Whom the system counts in a group (PosixReadFileSystem::UserInGroup): the user database
// and the group database as the system's name services give them, not the groups of the
// process that asks.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "storage/posix_file_system.h"

namespace storage {

namespace {

// Past these the databases are taken to be broken, not large.
constexpr std::size_t LongestUserEntry = std::size_t{1} << 20;
constexpr int MostGroups = 1 << 16;

}  // namespace

bool PosixReadFileSystem::DoUserInGroup(uint32_t user, uint32_t group) const {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> text(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int err = getpwuid_r(user, &entry, text.data(), text.size(), &found);
  while (err == ERANGE && text.size() < LongestUserEntry) {
    text.resize(text.size() * 2);
    err = getpwuid_r(user, &entry, text.data(), text.size(), &found);
  }
  if (err != 0 || found == nullptr) return false;
  if (found->pw_gid == group) return true;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // Too small a list is refused, with count set to what it needs.
  while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    const int needed = std::max(count, static_cast<int>(groups.size()) * 2);
    if (needed > MostGroups) return false;
    groups.resize(static_cast<std::size_t>(needed));
    count = needed;
  }
  const auto end = groups.begin() + std::clamp(count, 0, static_cast<int>(groups.size()));
  return std::find(groups.begin(), end, static_cast<gid_t>(group)) != end;
}

}  // namespace storage
