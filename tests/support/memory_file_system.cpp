// The in-memory file system: a tree of nodes under one mutex, and views that name them.
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <map>
#include <set>

namespace storage {

namespace {

// Keeps a directory tree in memory and serves it through views that share one MemoryDisk. A view
// resolves a name with Find, from its data directory or from the root, and opening a file gives a
// handle that is an index into open_. Calls on open files go through Opened to the node, which
// holds the content as SparseBytes and the region locks. The disk's mutex_ guards the shared
// state; Find, NewNode, Held, Opened and Conflicts do not take it themselves but leave that to
// their callers. Lock waits on unlocked_, which Lock and Close notify.
enum NodeKind : int { PlainNode, DirectoryNode, LinkNode };

// File offsets are signed 64-bit numbers on the system, so larger ones are refused. The limit also
// keeps offset plus length from wrapping around.
constexpr uint64_t MaxOffset = static_cast<uint64_t>(INT64_MAX);
constexpr int MaxLinksFollowed = 40;  // as Linux: past that ELOOP

// A name that can name a file: not empty, within its limit, without a NUL byte.
bool ValidName(std::string_view name, std::size_t limit) {
  return !name.empty() && name.size() <= limit && name.find('\0') == std::string_view::npos;
}

// The region [offset, offset + length) as [from, to), or false for one the system refuses.
bool Region(uint64_t offset, uint64_t length, uint64_t& from, uint64_t& to) {
  // The order matters: only once offset is known to be at most MaxOffset can the subtraction not
  // wrap. Regions are half-open, so an empty one would cover nothing and is refused.
  if (length == 0 || offset > MaxOffset || length > MaxOffset - offset) return false;
  from = offset;
  to = offset + length;
  return true;
}

// A file's bytes as a disk keeps them: in pages, written ones only, so that a write far
// past the end leaves a hole (read as zeros) and takes one page, not the bytes between.
class SparseBytes {
 public:
  // The unit of both storage and capacity: a single byte written into a hole takes a whole page.
  static constexpr uint64_t Page = 4096;

  uint64_t Size() const { return size_; }
  // Pages held: what the file takes of the disk.
  uint64_t Pages() const { return pages_.size(); }
  bool HasPage(uint64_t index) const { return pages_.count(index) != 0; }

  // n bytes at offset (all below the size) into into; holes give zeros.
  void Read(uint64_t offset, uint8_t* into, std::size_t n) const {
    while (n > 0) {
      // Each round handles the part inside one page. Reading 200 bytes at 4000 takes 96 from page
      // 0 and then 104 from page 1.
      const uint64_t index = offset / Page, at = offset % Page;
      const std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(n, Page - at));
      const auto page = pages_.find(index);
      if (page == pages_.end()) {
        std::memset(into, 0, part);
      } else {
        std::memcpy(into, page->second.data() + at, part);
      }
      offset += part;
      into += part;
      n -= part;
    }
  }
  void Write(uint64_t offset, const uint8_t* from, std::size_t n) {
    size_ = std::max(size_, offset + n);
    while (n > 0) {
      const uint64_t index = offset / Page, at = offset % Page;
      const std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(n, Page - at));
      // operator[] adds an empty page when none is there, and resize then fills it with zeros; for
      // a page already held the resize changes nothing. Writing 10 bytes at 5000 into an empty
      // file makes page 1 only, puts them at 904 inside it and sets the size to 5010.
      std::vector<uint8_t>& page = pages_[index];
      page.resize(Page, 0);
      std::memcpy(page.data() + at, from, part);
      offset += part;
      from += part;
      n -= part;
    }
  }
  // Cuts or extends (with a hole) to size.
  void Resize(uint64_t size) {
    // The division rounds up to the first page that lies wholly past the new size. For size 5000
    // that is page 2, so page 1 stays and its bytes from 904 on are cleared below. Without the
    // clearing, a later extension would show the old bytes again instead of zeros.
    pages_.erase(pages_.lower_bound((size + Page - 1) / Page), pages_.end());
    if (size % Page != 0) {
      const auto last = pages_.find(size / Page);
      if (last != pages_.end())
        std::fill(last->second.begin() + size % Page, last->second.end(), 0);
    }
    size_ = size;
  }
  // Where data begins at or after offset (as SEEK_DATA): the size when only a hole follows.
  uint64_t DataFrom(uint64_t offset) const {
    if (offset >= size_) return offset;
    // lower_bound finds the page of the offset itself or the next one held. With only page 3 held
    // and a size of 12300, offset 100 gives 12288, while offset 12290, already inside the page,
    // gives itself.
    const auto page = pages_.lower_bound(offset / Page);
    if (page == pages_.end()) return size_;
    return std::min(size_, std::max(offset, page->first * Page));
  }
  std::string All() const {
    std::string all(static_cast<std::size_t>(size_), '\0');
    Read(0, reinterpret_cast<uint8_t*>(all.data()), all.size());
    return all;
  }

 private:
  std::map<uint64_t, std::vector<uint8_t>> pages_;  // by index, each Page bytes
  uint64_t size_ = 0;
};

}  // namespace

// One file, directory or link; the kind tells which of the fields below are in use. Nodes are
// shared: a directory entry and the open files each hold one, so a file whose name is removed
// lives on until its last open file is closed.
struct MemoryDisk::Node {
  int kind = PlainNode;
  uint64_t inode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0644;
  SparseBytes bytes;                                                  // a plain file's
  std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;  // a directory's
  // Weak, because the parent already owns this node through its entries; a shared pointer back
  // would make a cycle that is never freed. It is empty for the root.
  std::weak_ptr<Node> parent;                                         // a directory's
  std::string path;                                                   // a directory's, from "/"
  std::string target;                                                 // a link's
  struct Hold {
    std::size_t owner;  // the open file's handle
    uint64_t from, to;
    bool shared;
  };
  std::vector<Hold> locks;  // a plain file's region locks
};

// A slot of open_, whose index is the handle. A slot without a node is free for the next open.
struct MemoryDisk::OpenFile {
  std::shared_ptr<Node> node;
  bool writable = false;
};

// What Find learned about a path. The directory and the last name are set even when nothing is
// there yet, so that a caller can add the entry.
struct MemoryDisk::Lookup {
  bool pathOk = false;         // every directory on the way is there
  std::shared_ptr<Node> dir;   // the directory that holds the name
  std::string name;            // the last part; empty when the path names dir itself
  std::shared_ptr<Node> node;  // what is there; none when missing

  // The status of a name that is missing (or that cannot be reached).
  Status Missing() const { return pathOk ? Status::FileNotFound : Status::PathNotFound; }
};

MemoryDisk::MemoryDisk() {
  root_ = NewNode(DirectoryNode);
  root_->path = "/";
}

// File objects must be closed before the disk goes, as their handles mean nothing without it.
MemoryDisk::~MemoryDisk() { assert(OpenFiles() == 0 && "a file of the memory disk is still open"); }

std::shared_ptr<MemoryDisk::Node> MemoryDisk::NewNode(int kind) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->inode = nextInode_++;
  return node;
}

// Walks the path part by part, from the root if it starts with a slash, else from the given
// directory. Links are not followed: one in the middle of the path counts as no directory, and one
// at the end is returned as the link node for the caller to judge.
MemoryDisk::Lookup MemoryDisk::Find(const std::shared_ptr<Node>& from,
                                    std::string_view path) const {
  Lookup found;
  std::shared_ptr<Node> dir = !path.empty() && path.front() == '/' ? root_ : from;
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    // Empty parts are dropped, so "/a//b/" is a and b, just like "/a/b". An empty path leaves no
    // parts and comes to mean ".", the starting directory.
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  // Every part but the last is a directory to go through.
  std::string_view last = parts.empty() ? std::string_view(".") : parts.back();
  if (!parts.empty()) parts.pop_back();
  const auto enter = [&dir](std::string_view part) {
    if (part == ".") return true;
    if (part == "..") {
      // The root has no parent, so ".." there stays at the root.
      if (std::shared_ptr<Node> up = dir->parent.lock()) dir = up;
      return true;
    }
    const auto it = dir->entries.find(part);
    if (it == dir->entries.end() || it->second->kind != DirectoryNode) return false;
    dir = it->second;
    return true;
  };
  for (std::string_view part : parts) {
    if (!enter(part)) return found;
  }
  found.pathOk = true;
  // Such a path names a directory and not an entry in one, so name stays empty. Callers that add,
  // remove or move entries rely on that to turn it down.
  if (last == "." || last == "..") {
    static_cast<void>(enter(last));
    found.dir = dir;
    found.node = dir;
    return found;
  }
  found.dir = dir;
  found.name = std::string(last);
  const auto it = dir->entries.find(last);
  if (it != dir->entries.end()) found.node = it->second;
  return found;
}

Status MemoryDisk::MakeDirectory(std::string_view path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  if (!at.pathOk) return Status::PathNotFound;
  // This also catches a path such as "/" or "..", which has a node but no name, so the name used
  // below is not empty.
  if (at.node != nullptr) return Status::FileExists;
  std::shared_ptr<Node> made = NewNode(DirectoryNode);
  made->parent = at.dir;
  // The root's path already ends in a slash, so it is not added twice: "/data" under the root,
  // then "/data/sub".
  made->path = (at.dir == root_ ? "/" : at.dir->path + "/") + at.name;
  at.dir->entries[at.name] = made;
  return Status::Ok;
}

void MemoryDisk::Put(std::string_view path, std::string_view bytes) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  assert(at.pathOk && !at.name.empty() && "Put names a file in a directory that is there");
  std::shared_ptr<Node> file = at.node;
  // An existing plain file keeps its node and inode, so files open on it see the new bytes.
  // Anything else at the name, a link for instance, is replaced by a new file.
  if (file == nullptr || file->kind != PlainNode) {
    file = NewNode(PlainNode);
    at.dir->entries[at.name] = file;
  }
  // Emptied first, or the tail of a longer old content would remain. The capacity is not consulted
  // here, only in MemoryFileSystem::Write.
  file->bytes.Resize(0);
  file->bytes.Write(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::string> MemoryDisk::Bytes(std::string_view path) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  if (at.node == nullptr || at.node->kind != PlainNode) return std::nullopt;
  return at.node->bytes.All();
}

Status MemoryDisk::MakeSymbolicLink(std::string_view path, std::string_view target) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  if (!at.pathOk || at.name.empty()) return Status::PathNotFound;
  if (at.node != nullptr) return Status::FileExists;
  std::shared_ptr<Node> link = NewNode(LinkNode);
  // The target is stored as text and not checked; it is resolved only when a file is opened
  // through the link.
  link->target = std::string(target);
  at.dir->entries[at.name] = link;
  return Status::Ok;
}

bool MemoryDisk::Remove(std::string_view path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  // Links can be removed here, unlike in DoUnlink, but directories cannot. Open files keep the
  // removed file's node.
  if (at.node == nullptr || at.name.empty() || at.node->kind == DirectoryNode) return false;
  at.dir->entries.erase(at.name);
  return true;
}

std::vector<std::pair<std::string, FileId>> MemoryDisk::PlainFiles(std::string_view dir) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::pair<std::string, FileId>> files;
  const Lookup at = Find(root_, dir);
  if (at.node == nullptr || at.node->kind != DirectoryNode) return files;
  for (const auto& [name, node] : at.node->entries) {
    if (node->kind == PlainNode) files.emplace_back(name, FileId{MemoryDevice, node->inode});
  }
  return files;
}

FileId MemoryDisk::IdentityOf(std::string_view path) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  return at.node == nullptr ? FileId{} : FileId{MemoryDevice, at.node->inode};
}

// The setters below differ only in the field, given as a pointer to member. A link is not
// followed, so the change lands on the link's own node.
bool MemoryDisk::Change(std::string_view path, uint32_t Node::*field, uint32_t value) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Lookup at = Find(root_, path);
  if (at.node == nullptr) return false;
  (*at.node).*field = value;
  return true;
}

bool MemoryDisk::SetOwner(std::string_view path, uint32_t owner) {
  return Change(path, &Node::owner, owner);
}
bool MemoryDisk::SetGroup(std::string_view path, uint32_t group) {
  return Change(path, &Node::group, group);
}
bool MemoryDisk::SetMode(std::string_view path, uint32_t mode) {
  // The mask keeps the permission bits and the set-user, set-group and sticky bits, and drops file
  // type bits.
  return Change(path, &Node::mode, mode & 07777);
}

void MemoryDisk::AddToGroup(uint32_t user, uint32_t group) {
  const std::lock_guard<std::mutex> hold(mutex_);
  members_.emplace(user, group);
}

std::size_t MemoryDisk::OpenFiles() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  // Closed files leave free slots behind in open_, so its size would count too many.
  return static_cast<std::size_t>(std::count_if(
      open_.begin(), open_.end(), [](const OpenFile& f) { return f.node != nullptr; }));
}

void MemoryDisk::SetCapacity(uint64_t bytes) {
  const std::lock_guard<std::mutex> hold(mutex_);
  capacity_ = bytes;
}

// Counts pages, not bytes, and expects mutex_ to be held: Write calls it under the lock, and
// std::mutex cannot be locked twice by one thread.
uint64_t MemoryDisk::Held() const {
  // The pages of every file that still has a name or is open, once.
  std::set<const Node*> seen;
  uint64_t held = 0;
  const auto add = [&](const Node* node) {
    // The set keeps a file from being counted twice when it has a name and is also open, or is
    // open more than once.
    if (node->kind == PlainNode && seen.insert(node).second) held += node->bytes.Pages();
  };
  std::vector<const Node*> dirs{root_.get()};
  while (!dirs.empty()) {
    const Node* dir = dirs.back();
    dirs.pop_back();
    for (const auto& entry : dir->entries) {
      if (entry.second->kind == DirectoryNode) dirs.push_back(entry.second.get());
      add(entry.second.get());
    }
  }
  // Files that were unlinked or replaced while open have no entry in the tree any more, but still
  // take up pages.
  for (const OpenFile& f : open_) {
    if (f.node != nullptr) add(f.node.get());
  }
  return held;
}

MemoryDisk::OpenFile* MemoryDisk::Opened(FileHandle file) {
  const auto at = static_cast<std::size_t>(file);
  assert(at < open_.size() && open_[at].node != nullptr && "a handle of this disk");
  // The pointer holds only while mutex_ is held: another open may grow the vector and move its
  // elements.
  return &open_[at];
}

bool MemoryDisk::Conflicts(const Node& node, std::size_t owner, RegionLock lock, uint64_t from,
                           uint64_t to) const {
  // Two half-open regions overlap when each begins before the other ends: [0, 10) and [10, 20) do
  // not. Locks of the same handle never conflict; two handles on one file do, even within one
  // view. Shared locks get along with each other, while an exclusive one conflicts with any
  // overlapping lock.
  return std::any_of(node.locks.begin(), node.locks.end(), [&](const Node::Hold& h) {
    return h.owner != owner && h.from < to && from < h.to &&
           (lock == RegionLock::Exclusive || !h.shared);
  });
}

// ---- A view ----

MemoryFileSystem::MemoryFileSystem(MemoryDisk& disk, uint32_t user)
    : disk_(disk), dataDir_(disk.root_), user_(user) {}

MemoryFileSystem::~MemoryFileSystem() = default;

Status MemoryFileSystem::DoSetDataDirectory(std::string_view dir) {
  if (!ValidName(dir, MaxUserPath)) return Status::PathNotFound;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::Lookup at = disk_.Find(disk_.root_, dir);
  if (at.node == nullptr) return at.Missing();
  // A link to a directory ends here too, since Find returns the link itself.
  if (at.node->kind != DirectoryNode) return Status::PathNotFound;
  dataDir_ = at.node;
  return Status::Ok;
}

// The common way to open a file: checks the name, resolves links if allowed, then takes a slot of
// open_. Directories are refused with AccessDenied. The caller must not hold the disk's mutex.
Result<File> MemoryFileSystem::OpenAt(const std::shared_ptr<MemoryDisk::Node>& from,
                                      std::string_view name, std::size_t limit, Access access,
                                      bool followLinks) {
  if (!ValidName(name, limit)) return Status::PathNotFound;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  MemoryDisk::Lookup at = disk_.Find(from, name);
  for (int links = 0; at.node != nullptr && at.node->kind == LinkNode; ++links) {
    if (!followLinks) return Status::SymbolicLink;
    // 40 links are followed and the next is refused, so links that point at each other end in a
    // status and not in an endless loop.
    if (links == MaxLinksFollowed) return Status::PathNotFound;
    // A relative target counts from the directory that holds the link, not from where the search
    // began; an absolute one starts at the root.
    at = disk_.Find(at.dir, at.node->target);
  }
  if (at.node == nullptr) return at.Missing();
  if (at.node->kind != PlainNode) return Status::AccessDenied;
  std::vector<MemoryDisk::OpenFile>& open = disk_.open_;
  const auto free = std::find_if(open.begin(), open.end(),
                                 [](const MemoryDisk::OpenFile& f) { return f.node == nullptr; });
  // The index is worked out before emplace_back, which may invalidate the iterator. Free slots are
  // used again first, so handle numbers recur.
  const auto handle = static_cast<std::size_t>(free - open.begin());
  if (free == open.end()) open.emplace_back();
  open[handle] = {at.node, access == Access::ReadWrite};
  return MakeFile(static_cast<FileHandle>(handle));
}

Result<File> MemoryFileSystem::DoOpen(std::string_view name, Access access) {
  // Reading may go through a link in the last place; opening for writing gives SymbolicLink
  // instead.
  return OpenAt(dataDir_, name, MaxFileName, access, access == Access::ReadOnly);
}

Result<File> MemoryFileSystem::DoOpenUserPath(std::string_view path, Access access) {
  // A relative path counts from the disk's root, whatever the view's data directory is.
  return OpenAt(disk_.root_, path, MaxUserPath, access, true);
}

Result<File> MemoryFileSystem::DoCreateNew(std::string_view name) {
  if (!ValidName(name, MaxFileName)) return Status::PathNotFound;
  {
    const std::lock_guard<std::mutex> hold(disk_.mutex_);
    const MemoryDisk::Lookup at = disk_.Find(dataDir_, name);
    if (!at.pathOk) return Status::PathNotFound;
    // Whatever holds the name counts, a link included, even if its target is missing.
    if (at.node != nullptr) return Status::FileExists;
    std::shared_ptr<MemoryDisk::Node> made = disk_.NewNode(PlainNode);
    made->owner = user_;
    // The file's group gets the same number as its user; the mode stays at the node's default,
    // 0644.
    made->group = user_;
    at.dir->entries[at.name] = std::move(made);
  }
  // Called after the block above has released the mutex, since OpenAt locks it again.
  return OpenAt(dataDir_, name, MaxFileName, Access::ReadWrite, false);
}

Status MemoryFileSystem::DoRename(std::string_view from, std::string_view to) {
  if (!ValidName(from, MaxFileName) || !ValidName(to, MaxFileName)) return Status::PathNotFound;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::Lookup a = disk_.Find(dataDir_, from);
  const MemoryDisk::Lookup b = disk_.Find(dataDir_, to);
  // Both ends are checked before anything moves. An end with no node is skipped here, so a link or
  // directory at the new name is reported even when the old name is missing.
  for (const MemoryDisk::Lookup* end : {&a, &b}) {
    if (end->node == nullptr) continue;
    if (end->node->kind == LinkNode) return Status::SymbolicLink;
    if (end->node->kind != PlainNode || end->name.empty()) return Status::AccessDenied;
  }
  if (a.node == nullptr) return a.Missing();
  if (!b.pathOk) return Status::PathNotFound;
  if (a.node == b.node) return Status::Ok;  // one file: rename leaves both names as they are
  a.dir->entries.erase(a.name);
  // Replaces what was at the new name. Files open on the replaced node keep it and its content;
  // the moved node keeps its inode and locks.
  b.dir->entries[b.name] = a.node;
  return Status::Ok;
}

Status MemoryFileSystem::DoUnlink(std::string_view name) {
  if (!ValidName(name, MaxFileName)) return Status::PathNotFound;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::Lookup at = disk_.Find(dataDir_, name);
  if (at.node == nullptr) return at.Missing();
  if (at.node->kind == LinkNode) return Status::SymbolicLink;
  if (at.node->kind != PlainNode || at.name.empty()) return Status::AccessDenied;
  // Only the name goes. Open files hold the node, so their reads and writes go on, and its pages
  // count as held until the last close.
  at.dir->entries.erase(at.name);
  return Status::Ok;
}

bool MemoryFileSystem::DoExists(std::string_view name) const {
  if (!ValidName(name, MaxFileName)) return false;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  // A link counts as present even when its target is missing, because Find does not follow it.
  return disk_.Find(dataDir_, name).node != nullptr;
}

NameEntry MemoryFileSystem::DoLook(std::string_view name) const {
  if (!ValidName(name, MaxFileName)) return {};
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::Lookup at = disk_.Find(dataDir_, name);
  if (at.node == nullptr) return {};
  NameEntry entry;
  entry.kind = at.node->kind == PlainNode  ? NameKind::PlainFile
               : at.node->kind == LinkNode ? NameKind::SymbolicLink
                                           : NameKind::Other;
  entry.file = {MemoryDevice, at.node->inode};
  entry.movable = true;  // no access rights here: every name may be moved
  entry.owner = at.node->owner;
  entry.group = at.node->group;
  entry.mode = at.node->mode;
  return entry;
}

// Files here are slots of open_ and have no system descriptors, so no descriptor can match any of
// them.
bool MemoryFileSystem::DoNamesFile(std::string_view, int) const { return false; }
bool MemoryFileSystem::DoIsDataDirectory(int) const { return false; }
FileId MemoryFileSystem::DoDescriptorIdentity(int) const { return {}; }

uint32_t MemoryFileSystem::DoUserId() const { return user_; }

bool MemoryFileSystem::DoUserInGroup(uint32_t user, uint32_t group) const {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  // Looks for the exact pair: a user is not taken to be in the group of its own number unless that
  // was added.
  return disk_.members_.contains({user, group});
}

std::string MemoryFileSystem::DoDataDirectoryName() const {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  // The path is set when the directory is made and stays right, since DoRename refuses to move
  // directories.
  return dataDir_->path;
}

Status MemoryFileSystem::DoSyncDirectory(std::string_view name) {
  if (!ValidName(name, MaxFileName)) return Status::PathNotFound;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::Lookup at = disk_.Find(dataDir_, name);
  if (at.node == nullptr) return at.Missing();
  // Nothing needs flushing in memory; the call only checks that the name is a directory.
  return at.node->kind == DirectoryNode ? Status::Ok : Status::AccessDenied;
}

bool MemoryFileSystem::DoUserPathExists(std::string_view path) const {
  if (!ValidName(path, MaxUserPath)) return false;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  return disk_.Find(disk_.root_, path).node != nullptr;
}

// ---- Open files ----

Status MemoryFileSystem::Close(FileHandle file) {
  {
    const std::lock_guard<std::mutex> hold(disk_.mutex_);
    MemoryDisk::OpenFile* open = disk_.Opened(file);
    const auto owner = static_cast<std::size_t>(file);
    // The locks must go with the handle: their owner is the slot number, and the next open may get
    // that slot, and with it any locks left behind.
    std::erase_if(open->node->locks, [owner](const auto& h) { return h.owner == owner; });
    open->node = nullptr;
  }
  // Waiters sleep in Lock until some lock is released, and a close may have released the one they
  // need.
  disk_.unlocked_.notify_all();
  return Status::Ok;
}

Partial MemoryFileSystem::ReadUpTo(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  if (offset > MaxOffset) return {Status::InvalidFunction, 0};
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const SparseBytes& bytes = disk_.Opened(file)->node->bytes;
  // Reading 20 bytes at 90 of a 100-byte file gives 10 and ShortRead; at or past the end it gives
  // 0. The test against the size also keeps the subtraction from wrapping.
  const std::size_t done =
      offset >= bytes.Size()
          ? 0
          : static_cast<std::size_t>(std::min<uint64_t>(into.size(), bytes.Size() - offset));
  bytes.Read(offset, into.data(), done);
  return {done == into.size() ? Status::Ok : Status::ShortRead, done};
}

Partial MemoryFileSystem::Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  if (offset > MaxOffset || bytes.size() > MaxOffset - offset) return {Status::InvalidFunction, 0};
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  MemoryDisk::OpenFile* open = disk_.Opened(file);
  if (!open->writable) return {Status::InvalidHandle, 0};
  SparseBytes& content = open->node->bytes;
  // What fits: every page the write needs that the file does not hold yet takes one of the
  // disk's pages, up to its capacity.
  std::size_t fits = bytes.size();
  if (disk_.capacity_ != UINT64_MAX && !bytes.empty()) {
    // The pages still free. The min keeps the result at 0 when the capacity was set below what the
    // files already hold.
    uint64_t free = disk_.capacity_ / SparseBytes::Page -
                    std::min(disk_.capacity_ / SparseBytes::Page, disk_.Held());
    for (uint64_t page = offset / SparseBytes::Page;
         page * SparseBytes::Page < offset + bytes.size(); ++page) {
      if (content.HasPage(page)) continue;
      if (free == 0) {
        // The write stops at the start of the first page that cannot be had. With room for 8192
        // bytes on an empty disk, a write of 10000 at 0 gets pages 0 and 1, so 8192 bytes fit. If
        // the very first page is missing, its start may lie before the offset, and the max makes
        // the result 0.
        fits = static_cast<std::size_t>(std::max(page * SparseBytes::Page, offset) - offset);
        break;
      }
      --free;
    }
  }
  content.Write(offset, bytes.data(), fits);
  return {fits == bytes.size() ? Status::Ok : Status::ShortWrite, fits};
}

Status MemoryFileSystem::Truncate(FileHandle file, uint64_t size) {
  if (size > MaxOffset) return Status::InvalidFunction;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  MemoryDisk::OpenFile* open = disk_.Opened(file);
  // A file open for reading gives InvalidFunction here, where Write and an exclusive Lock give
  // InvalidHandle.
  if (!open->writable) return Status::InvalidFunction;
  open->node->bytes.Resize(size);  // an extension is a hole: it takes no page
  return Status::Ok;
}

Result<uint64_t> MemoryFileSystem::Size(FileHandle file) {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  return disk_.Opened(file)->node->bytes.Size();
}

Result<uint64_t> MemoryFileSystem::DataFrom(FileHandle file, uint64_t offset) {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  return disk_.Opened(file)->node->bytes.DataFrom(offset);
}

Status MemoryFileSystem::Sync(FileHandle file) {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  // Looked up only for the assertion in Opened that the handle is in use.
  static_cast<void>(disk_.Opened(file));
  return Status::Ok;
}

Status MemoryFileSystem::Lock(FileHandle file, RegionLock lock, uint64_t offset, uint64_t length,
                              Blocking blocking) {
  uint64_t from = 0, to = 0;
  if (!Region(offset, length, from, to)) return Status::InvalidFunction;
  const auto owner = static_cast<std::size_t>(file);
  std::unique_lock<std::mutex> hold(disk_.mutex_);
  MemoryDisk::OpenFile* open = disk_.Opened(file);
  if (lock == RegionLock::Exclusive && !open->writable) return Status::InvalidHandle;
  // The node is copied out because waiting releases the mutex: another open may then move the
  // elements of open_ and leave the pointer above dangling.
  std::shared_ptr<MemoryDisk::Node> node = open->node;
  if (lock != RegionLock::Unlock) {
    // Tested again after each wake-up, since the notice goes to all waiters and another one may
    // have taken the region first. An unlock skips this and never waits.
    while (disk_.Conflicts(*node, owner, lock, from, to)) {
      if (blocking == Blocking::NoWait) return Status::LockViolation;
      disk_.unlocked_.wait(hold);
    }
  }
  // This file's own locks in the region give way to the new one (or to none), the parts
  // outside it stay: as fcntl converts, splits and releases.
  std::vector<MemoryDisk::Node::Hold> kept;
  for (const MemoryDisk::Node::Hold& h : node->locks) {
    if (h.owner != owner || h.to <= from || to <= h.from) {
      kept.push_back(h);
      continue;
    }
    // With [0, 100) held, unlocking [40, 60) keeps [0, 40) and [60, 100), both in their old mode.
    // Locking the middle shared instead adds [40, 60) as a third entry.
    if (h.from < from) kept.push_back({owner, h.from, from, h.shared});
    if (to < h.to) kept.push_back({owner, to, h.to, h.shared});
  }
  if (lock != RegionLock::Unlock) kept.push_back({owner, from, to, lock == RegionLock::Shared});
  node->locks = std::move(kept);
  hold.unlock();
  // Needed after a lock as well as after an unlock: turning an exclusive lock into a shared one
  // can let waiting readers in.
  disk_.unlocked_.notify_all();
  return Status::Ok;
}

Result<bool> MemoryFileSystem::RegionFree(FileHandle file, uint64_t offset, uint64_t length) {
  uint64_t from = 0, to = 0;
  if (!Region(offset, length, from, to)) return Status::InvalidFunction;
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  const MemoryDisk::OpenFile* open = disk_.Opened(file);
  // Asked as if for an exclusive lock, so another handle's shared lock makes the region not free.
  // The handle's own locks do not count. Nothing is locked by the test.
  return !disk_.Conflicts(*open->node, static_cast<std::size_t>(file), RegionLock::Exclusive, from,
                          to);
}

FileId MemoryFileSystem::Identity(FileHandle file) {
  const std::lock_guard<std::mutex> hold(disk_.mutex_);
  // Taken from the node and not from a name, so it stays the same when the file is renamed or
  // unlinked while open.
  return {MemoryDevice, disk_.Opened(file)->node->inode};
}

}  // namespace storage
