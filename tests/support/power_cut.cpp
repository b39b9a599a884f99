// The replay of a recorded run under the power-cut model of power_cut.h.
#include "tests/support/power_cut.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using storage::FileId;
using storage::RecordedKind;
using storage::RecordedOp;

// SyncDirectory is left out on purpose: it changes no name, it only decides which name changes are
// durable.
bool IsNameOp(RecordedKind kind) {
  return kind == RecordedKind::Create || kind == RecordedKind::Rename ||
         kind == RecordedKind::Unlink;
}
// Sync is not a data operation: Files uses it as the boundary between durable and pending ones.
bool IsDataOp(RecordedKind kind) {
  return kind == RecordedKind::Write || kind == RecordedKind::Truncate;
}

// Grows content with zeros up to the end of the write and never shortens it. Four bytes put at
// offset 10 of a 6-byte content give 14 bytes, with 6 to 9 zero.
void PutBytes(std::string& content, uint64_t offset, const uint8_t* bytes, std::size_t n) {
  if (content.size() < offset + n) content.resize(offset + n, '\0');
  std::memcpy(content.data() + offset, bytes, n);
}

// For a Truncate, op.offset is the new length, which may also be longer than the content; the
// added bytes are then zeros.
void Apply(std::string& content, const RecordedOp& op) {
  if (op.kind == RecordedKind::Truncate) {
    content.resize(op.offset, '\0');
  } else {
    PutBytes(content, op.offset, op.bytes.data(), op.bytes.size());
  }
}

// The sectors a write touches: the first one and how many.
std::pair<uint64_t, std::size_t> SectorsOf(const RecordedOp& op, uint64_t sectorSize) {
  // An empty write must be caught here: at offset 0 the end computation below would wrap around. A
  // count of 0 gives no tears.
  if (op.kind != RecordedKind::Write || op.bytes.empty()) return {0, 0};
  const uint64_t first = op.offset / sectorSize;
  // The last byte is at offset + size - 1, so a write ending exactly on a boundary does not count
  // the next sector. With 512-byte sectors, 83 bytes at offset 500 end at byte 582: sectors 0 and
  // 1, count 2.
  const uint64_t last = (op.offset + op.bytes.size() - 1) / sectorSize;
  return {first, static_cast<std::size_t>(last - first + 1)};
}

// Only the kept sectors of a write (keep[i]: the write's i-th sector reached the disk).
void ApplyTorn(std::string& content, const RecordedOp& op, uint64_t sectorSize,
               const std::vector<bool>& keep) {
  const auto [first, count] = SectorsOf(op, sectorSize);
  const uint64_t end = op.offset + op.bytes.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!keep[i]) continue;
    // The first and last sector may be covered only in part, so each piece is clamped to the
    // write. For 83 bytes at 500, sector 0 gives bytes 500 to 511 (12 bytes) and sector 1 gives
    // 512 to 582 (71 bytes).
    const uint64_t from = std::max(op.offset, (first + i) * sectorSize);
    const uint64_t to = std::min(end, (first + i + 1) * sectorSize);
    PutBytes(content, from, op.bytes.data() + (from - op.offset), to - from);
  }
}

// The ways a write of count sectors may be torn.
std::vector<std::vector<bool>> Tears(std::size_t count, std::size_t limit) {
  std::vector<std::vector<bool>> tears;
  if (count < 2) return tears;
  if (count <= limit) {
    // Bit i stands for sector i. The masks for no sector and for all of them are skipped, as those
    // are the lost and the whole write, which KeptSets already covers. Three sectors give masks 1
    // to 6.
    for (uint64_t mask = 1; mask + 1 < (uint64_t{1} << count); ++mask) {
      std::vector<bool> keep(count);
      for (std::size_t i = 0; i < count; ++i) keep[i] = ((mask >> i) & 1) != 0;
      tears.push_back(keep);
    }
    return tears;
  }
  // Too many sectors for all subsets: n runs from 1 to count - 1, so 9 sectors give 8 prefixes and
  // 8 suffixes instead of 510 masks.
  for (std::size_t n = 1; n < count; ++n) {
    std::vector<bool> prefix(count, false), suffix(count, false);
    for (std::size_t i = 0; i < n; ++i) prefix[i] = suffix[count - 1 - i] = true;
    tears.push_back(prefix);
    tears.push_back(suffix);
  }
  return tears;
}

// The sets of pending operations (indices into pending) that may have reached the disk.
std::vector<std::vector<std::size_t>> KeptSets(std::size_t pending, std::size_t limit) {
  std::vector<std::vector<std::size_t>> sets;
  if (pending <= limit) {
    // With nothing pending, mask 0 still yields one empty set. Files relies on this: each file has
    // at least one choice, so the product of choices is never zero.
    for (uint64_t mask = 0; mask < (uint64_t{1} << pending); ++mask) {
      std::vector<std::size_t> kept;
      for (std::size_t i = 0; i < pending; ++i) {
        // Indices are pushed in ascending order, and Emit applies them as listed, so kept
        // operations stay in the order they were made.
        if ((mask >> i) & 1) kept.push_back(i);
      }
      sets.push_back(kept);
    }
    return sets;
  }
  // n = 0 is the set with everything lost and n = pending the one with everything kept. Nine
  // pending operations give these 10 prefixes and 8 sets with one loss, 18 in all.
  for (std::size_t n = 0; n <= pending; ++n) {
    std::vector<std::size_t> prefix(n);
    for (std::size_t i = 0; i < n; ++i) prefix[i] = i;
    sets.push_back(prefix);
  }
  for (std::size_t lost = 0; lost + 1 < pending; ++lost) {  // all but the last is a prefix
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < pending; ++i) {
      if (i != lost) kept.push_back(i);
    }
    sets.push_back(kept);
  }
  return sets;
}

std::string KindName(RecordedKind kind) {
  switch (kind) {
    case RecordedKind::Write: return "write";
    case RecordedKind::Truncate: return "cut";
    case RecordedKind::Sync: return "sync";
    case RecordedKind::Create: return "create";
    case RecordedKind::Rename: return "rename";
    case RecordedKind::Unlink: return "unlink";
    case RecordedKind::SyncDirectory: return "directory sync";
  }
  return "?";
}

// A file of the state being built: its durable operations and those that may be lost.
struct FileHistory {
  FileId id;
  std::string name;
  // Points into the snapshot's entry, so the snapshot must outlive the history.
  const std::string* start = nullptr;  // its bytes before the run, or none (created)
  std::vector<std::size_t> durable;    // indices into ops
  // Indices into ops as well; the numbers inside keptSets are positions in this vector, not in
  // ops.
  std::vector<std::size_t> pending;
  std::vector<std::vector<std::size_t>> keptSets;
};

// Enumerates the states by nesting: Run picks the cut, Cut the names on the disk, Files the kept
// operations of each named file, Combination the torn write, and Emit builds the bytes and calls
// visit. An error or a visit that returned false is noted in a member, and the loops test it to
// unwind. An object serves one Run, since the results and seen states are not reset.
class Replay {
 public:
  Replay(const DirectorySnapshot& before, std::span<const RecordedOp> ops,
         const std::function<bool(const CutState&)>& visit, const CutModel& model)
      : before_(before), ops_(ops), visit_(visit), model_(model) {}

  // Names are checked over the whole run first, so a run that cannot be replayed is refused before
  // visit sees a state.
  ReplayResult Run() {
    for (const RecordedOp& op : ops_) {
      if (!IsNameOp(op.kind)) continue;
      if (op.directory != before_.directory ||
          (op.kind == RecordedKind::Rename && op.newDirectory != before_.directory)) {
        result_.error =
            "a name changed outside the directory of the snapshot: " + std::string(op.name.View());
        return result_;
      }
    }
    // The condition decrements before the body runs: with 3 operations the cuts are 3, 2, 1 and 0.
    // Going downwards is what makes the first sighting of a state carry its last possible cut.
    for (std::size_t cut = ops_.size() + 1; cut-- > 0 && !stopped_ && result_.error.empty();) {
      Cut(cut);
    }
    return result_;
  }

 private:
  void Cut(std::size_t cut) {
    std::map<std::string, FileId> names;
    for (const DirectorySnapshot::Entry& e : before_.files) names[e.name] = e.file;
    std::size_t lastDirSync = 0;  // one past the last directory sync
    // Only syncs completed before the cut count, and only those of the snapshot's directory.
    for (std::size_t i = 0; i < cut; ++i) {
      if (ops_[i].kind == RecordedKind::SyncDirectory && ops_[i].file == before_.directory) {
        lastDirSync = i + 1;
      }
    }
    std::vector<std::size_t> pendingNames;
    for (std::size_t i = 0; i < cut; ++i) {
      if (!IsNameOp(ops_[i].kind)) continue;
      if (i < lastDirSync) {
        ChangeName(names, ops_[i]);
      } else {
        pendingNames.push_back(i);
      }
    }
    // Two pending name changes give three name states: none, the first, or both. Each starts from
    // a copy of the durable names, so one state does not leak into the next.
    for (std::size_t kept = 0; kept <= pendingNames.size() && !stopped_; ++kept) {
      std::map<std::string, FileId> now = names;
      for (std::size_t j = 0; j < kept; ++j) ChangeName(now, ops_[pendingNames[j]]);
      std::ostringstream how;
      how << "power lost after " << cut << " of " << ops_.size() << " operations";
      if (cut > 0) how << " (the last a " << KindName(ops_[cut - 1].kind) << ")";
      how << "; names: " << kept << " of " << pendingNames.size() << " unsynced changes kept";
      Files(cut, now, how.str());
      if (!result_.error.empty()) return;
    }
  }

  // A rename drops the old name before setting the new one, which replaces a file already holding
  // that name. The identity comes from the operation, so the data recorded for the file follows it
  // to its new name.
  static void ChangeName(std::map<std::string, FileId>& names, const RecordedOp& op) {
    const std::string name(op.name.View());
    if (op.kind == RecordedKind::Create) {
      names[name] = op.file;
    } else if (op.kind == RecordedKind::Unlink) {
      names.erase(name);
    } else {
      names.erase(name);
      names[std::string(op.newName.View())] = op.file;
    }
  }

  // Every combination of kept operations of the files that have a name in this state.
  void Files(std::size_t cut, const std::map<std::string, FileId>& names, const std::string& how) {
    std::vector<FileHistory> files;
    for (const auto& [name, id] : names) {
      FileHistory h;
      h.id = id;
      h.name = name;
      // The match is by identity, not name, so a renamed file keeps its earlier bytes. A file
      // created during the run matches no entry and starts empty.
      for (const DirectorySnapshot::Entry& e : before_.files) {
        if (e.file == id) h.start = &e.bytes;
      }
      // One past the file's last sync before the cut; 0 when there is none, which leaves all its
      // operations pending.
      std::size_t lastSync = 0;
      for (std::size_t i = 0; i < cut; ++i) {
        if (ops_[i].kind == RecordedKind::Sync && ops_[i].file == id) lastSync = i + 1;
      }
      for (std::size_t i = 0; i < cut; ++i) {
        if (!IsDataOp(ops_[i].kind) || ops_[i].file != id) continue;
        (i < lastSync ? h.durable : h.pending).push_back(i);
      }
      h.keptSets = KeptSets(h.pending.size(), model_.subsetLimit);
      files.push_back(std::move(h));
    }
    std::size_t combinations = 1;
    for (const FileHistory& h : files) {
      // Checked after each factor, so the product is stopped soon after it passes the limit
      // instead of growing on.
      combinations *= h.keptSets.size();
      if (combinations > model_.stateLimit) {
        result_.error = "too many states for one cut: " + how;
        return;
      }
    }
    std::vector<std::size_t> choice(files.size(), 0);
    for (std::size_t n = 0; n < combinations && !stopped_; ++n) {
      Combination(cut, files, choice, how);
      if (!result_.error.empty()) return;
      // Counts like an odometer with the first file turning fastest. Two files with 2 and 3 sets
      // run through (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
      for (std::size_t f = 0; f < files.size(); ++f) {  // the next combination
        if (++choice[f] < files[f].keptSets.size()) break;
        choice[f] = 0;
      }
    }
  }

  // At most one write is torn per state; the other kept operations are applied whole.
  void Combination(std::size_t cut, const std::vector<FileHistory>& files,
                   const std::vector<std::size_t>& choice, const std::string& how) {
    // Untorn first, then each kept write torn in each way.
    struct Tear {
      std::size_t file;
      // An index into ops_, the same numbering the message uses.
      std::size_t op;
      std::vector<bool> keep;
    };
    std::vector<Tear> tears;
    std::ostringstream kept;
    for (std::size_t f = 0; f < files.size(); ++f) {
      const FileHistory& h = files[f];
      if (h.pending.empty()) continue;
      kept << "; " << h.name << ": of the unsynced operations";
      for (std::size_t op : h.pending) kept << " " << op;
      kept << " kept" << (h.keptSets[choice[f]].empty() ? " none" : "");
      for (std::size_t k : h.keptSets[choice[f]]) {
        const std::size_t op = h.pending[k];
        kept << " " << op;
        for (std::vector<bool>& keep :
             Tears(SectorsOf(ops_[op], model_.sectorSize).second, model_.tornSectorLimit)) {
          tears.push_back({f, op, std::move(keep)});
        }
      }
    }
    // The 1 is the untorn state. This limit is applied to each combination by itself, before any
    // state of it is emitted.
    if (tears.size() + 1 > model_.stateLimit) {
      result_.error = "too many torn writes for one cut: " + how;
      return;
    }
    Emit(cut, files, choice, nullptr, how + kept.str());
    for (const Tear& t : tears) {
      if (stopped_) return;
      std::ostringstream torn;
      torn << "; write " << t.op << " torn, sectors kept:";
      for (std::size_t i = 0; i < t.keep.size(); ++i) torn << (t.keep[i] ? " 1" : " 0");
      Emit(cut, files, choice, &t.keep, how + kept.str() + torn.str(), t.file, t.op);
    }
  }

  // A null keep means nothing is torn, and tornFile and tornOp are then ignored.
  void Emit(std::size_t cut, const std::vector<FileHistory>& files,
            const std::vector<std::size_t>& choice, const std::vector<bool>* keep,
            const std::string& how, std::size_t tornFile = 0, std::size_t tornOp = 0) {
    CutState state{cut, {}, how};
    for (std::size_t f = 0; f < files.size(); ++f) {
      const FileHistory& h = files[f];
      std::string content = h.start != nullptr ? *h.start : std::string();
      // Durable operations all precede the file's last sync and pending ones follow it, so
      // applying the two lists in turn keeps the recorded order.
      for (std::size_t op : h.durable) Apply(content, ops_[op]);
      for (std::size_t k : h.keptSets[choice[f]]) {
        const std::size_t op = h.pending[k];
        if (keep != nullptr && f == tornFile && op == tornOp) {
          ApplyTorn(content, ops_[op], model_.sectorSize, *keep);
        } else {
          Apply(content, ops_[op]);
        }
      }
      state.files[h.name] = std::move(content);
    }
    // Two states are equal when names and bytes agree; the cut and the message do not count. A
    // repeated state is neither counted nor shown to visit.
    if (!seen_.insert(state.files).second) return;
    ++result_.states;
    if (!visit_(state)) stopped_ = true;
  }

  // These refer to the caller's objects, which must live until Run returns.
  const DirectorySnapshot& before_;
  std::span<const RecordedOp> ops_;
  const std::function<bool(const CutState&)>& visit_;
  const CutModel& model_;
  // Holds a full copy of each distinct state, so memory grows with the number of states times the
  // size of the files.
  std::set<std::map<std::string, std::string>> seen_;
  ReplayResult result_;
  bool stopped_ = false;
};

// Device and inode together identify a file; Files compares this value with the one in the
// recorded operations.
FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// lstat does not follow links, so symbolic links are left out along with directories. A directory
// that cannot be opened gives an empty list. The sort is needed because readdir promises no order.
std::vector<std::string> PlainFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st {};
      const std::string name = e->d_name;
      if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Must be taken before the recorded run starts, since the replay applies the operations to these
// bytes.
DirectorySnapshot TakeSnapshot(const std::string& dir) {
  DirectorySnapshot snapshot;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) snapshot.directory = IdOf(st);
  for (const std::string& name : PlainFiles(dir)) {
    const std::string path = dir + "/" + name;
    // A file that vanished since the listing is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    snapshot.files.push_back({name, IdOf(st), bytes.str()});
  }
  return snapshot;
}

ReplayResult ForEachCutState(const DirectorySnapshot& before, std::span<const RecordedOp> ops,
                             const std::function<bool(const CutState&)>& visit,
                             const CutModel& model) {
  return Replay(before, ops, visit, model).Run();
}

void WriteCutState(const CutState& state, const std::string& dir) {
  // Removing first matters: a file left from the previous state would otherwise appear in this
  // one. Links and subdirectories stay.
  for (const std::string& name : PlainFiles(dir)) unlink((dir + "/" + name).c_str());
  for (const auto& [name, bytes] : state.files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}
