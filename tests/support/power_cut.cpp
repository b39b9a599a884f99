// The replay of a recorded run under the power-cut model of power_cut.h.
#include "tests/support/power_cut.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <set>
#include <sstream>

namespace {

using storage::FileId;
using storage::RecordedKind;
using storage::RecordedOp;

bool IsNameOp(RecordedKind kind) {
  return kind == RecordedKind::Create || kind == RecordedKind::Rename ||
         kind == RecordedKind::Unlink;
}
bool IsDataOp(RecordedKind kind) {
  return kind == RecordedKind::Write || kind == RecordedKind::Truncate;
}

// A write past the end fills the gap with zeros: content of 10 bytes and a 4-byte write at 20 give
// 24 bytes, with 10 to 19 zero. Bytes beyond the write stay as they were.
void PutBytes(std::string& content, uint64_t offset, const uint8_t* bytes, std::size_t n) {
  if (content.size() < offset + n) content.resize(offset + n, '\0');
  std::memcpy(content.data() + offset, bytes, n);
}

// Takes data operations only: whatever isn't a Truncate is applied as a write, so callers filter
// with IsDataOp first. For a Truncate, offset holds the new size.
void Apply(std::string& content, const RecordedOp& op) {
  if (op.kind == RecordedKind::Truncate) {
    content.resize(op.offset, '\0');
  } else {
    PutBytes(content, op.offset, op.bytes.data(), op.bytes.size());
  }
}

// The part of a write in each of its sectors: where it starts in the write, how long.
std::pair<uint64_t, uint64_t> PartOf(const RecordedOp& op, uint64_t sectorSize, std::size_t i) {
  // A 1000-byte write at 500 with sectors of 512 has the parts {0, 12}, {12, 512} and {524, 476}.
  // i must be below the count from SectorsOf, or the subtraction wraps.
  const uint64_t first = op.offset / sectorSize;
  const uint64_t from = std::max(op.offset, (first + i) * sectorSize);
  const uint64_t to = std::min<uint64_t>(op.offset + op.bytes.size(), (first + i + 1) * sectorSize);
  return {from - op.offset, to - from};
}

// The ways a write may be torn: whole sectors kept or lost (for count sectors up to
// limit any proper non-empty subset, past it every proper prefix and suffix), then, for
// each partial size of the model, a prefix of whole sectors and part of the next one.
std::vector<std::vector<SectorPart>> Tears(const RecordedOp& op, const CutModel& model) {
  std::vector<std::vector<SectorPart>> tears;
  // The count is 0 for a Truncate or an empty write, so neither has any tears.
  const std::size_t count = SectorsOf(op, model.sectorSize).second;
  std::vector<SectorPart> whole(count);
  for (std::size_t i = 0; i < count; ++i) {
    whole[i] = {0, static_cast<uint32_t>(PartOf(op, model.sectorSize, i).second)};
  }
  const auto keeping = [&](const auto& kept) {
    std::vector<SectorPart> tear(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (kept(i)) tear[i] = whole[i];
    }
    tears.push_back(std::move(tear));
  };
  if (count >= 2 && count <= model.tornSectorLimit) {
    // Mask 0 would be a write that left nothing and the full mask an untorn one, so both are left
    // out: 3 sectors give masks 1 to 6. The shift needs tornSectorLimit below 64.
    for (uint64_t mask = 1; mask + 1 < (uint64_t{1} << count); ++mask) {
      keeping([mask](std::size_t i) { return ((mask >> i) & 1) != 0; });
    }
  } else if (count >= 2) {
    // Grows by 2 tears per sector instead of doubling: 5 sectors give 4 prefixes and 4 suffixes.
    for (std::size_t n = 1; n < count; ++n) {
      keeping([n](std::size_t i) { return i < n; });
      keeping([n, count](std::size_t i) { return i >= count - n; });
    }
  }
  for (const uint32_t part : model.partialSectorBytes) {
    for (std::size_t k = 0; k < count; ++k) {
      // A part of 0, or one as long as the sector's share, would only repeat a prefix of whole
      // sectors. With shares of 12, 512 and 476 bytes and a part of 100, k = 0 is skipped, k = 1
      // keeps 12 + 100 bytes and k = 2 keeps 12 + 512 + 100. This is the only way a write within
      // one sector gets torn.
      if (part == 0 || part >= whole[k].to) continue;
      std::vector<SectorPart> tear(count);
      for (std::size_t i = 0; i < k; ++i) tear[i] = whole[i];
      tear[k] = {0, part};
      tears.push_back(std::move(tear));
    }
  }
  return tears;
}

// The sets of pending operations (indices into pending) that may have reached the disk.
std::vector<std::vector<std::size_t>> KeptSets(std::size_t pending, std::size_t limit) {
  std::vector<std::vector<std::size_t>> sets;
  // No pending operations still give one set, the empty one, so the product of set counts in Files
  // is never 0. Indices go up within a set, which keeps the recorded order when Emit applies them.
  if (pending <= limit) {
    for (uint64_t mask = 0; mask < (uint64_t{1} << pending); ++mask) {
      std::vector<std::size_t> kept;
      for (std::size_t i = 0; i < pending; ++i) {
        if ((mask >> i) & 1) kept.push_back(i);
      }
      sets.push_back(kept);
    }
    return sets;
  }
  // Past the limit only prefixes and sets with a single loss are tried: 10 pending operations give
  // 11 + 9 = 20 sets instead of 1024.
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
  // Points into the snapshot's entries, so the snapshot must stay unchanged during the replay.
  const std::string* start = nullptr;  // its bytes before the run, or none (created)
  std::vector<std::size_t> durable;    // indices into ops
  std::vector<std::size_t> pending;
  // Each set holds indices into pending, not into ops; Combination and Emit go through pending to
  // reach the operation.
  std::vector<std::vector<std::size_t>> keptSets;
};

// Goes from cut to names to kept data operations to torn writes, each level calling the next, and
// Emit builds the state. An error or a stop from any level ends the loops above it. It holds
// references to its arguments, which must outlive Run.
class Replay {
 public:
  Replay(const DirectorySnapshot& before, std::span<const RecordedOp> ops,
         const std::function<bool(const CutState&)>& visit, const CutModel& model)
      : before_(before), ops_(ops), visit_(visit), model_(model) {}

  ReplayResult Run() {
    for (const RecordedOp& op : ops_) {
      if (!IsNameOp(op.kind)) continue;
      // Names are tracked as bare names of one directory, so a change in another directory can't
      // be represented. It ends the replay before any state is visited.
      if (op.directory != before_.directory ||
          (op.kind == RecordedKind::Rename && op.newDirectory != before_.directory)) {
        result_.error =
            "a name changed outside the directory of the snapshot: " + std::string(op.name.View());
        return result_;
      }
    }
    // cut is the number of operations done before the power was lost, from all of them down to
    // none: with 3 operations 3, 2, 1, 0. As seen_ spans all cuts, a state reachable from several
    // is reported with the latest one.
    for (std::size_t cut = ops_.size() + 1; cut-- > 0 && !stopped_ && result_.error.empty();) {
      Cut(cut);
    }
    return result_;
  }

 private:
  // Only a sync of the directory makes name changes durable; a sync of the file doesn't, so a
  // created file may be missing although its bytes were synced. Unsynced name changes survive as a
  // prefix in recorded order, never as any subset, unlike data operations.
  void Cut(std::size_t cut) {
    std::map<std::string, FileId> names;
    for (const DirectorySnapshot::Entry& e : before_.files) names[e.name] = e.file;
    std::size_t lastDirSync = 0;  // one past the last directory sync
    for (std::size_t i = 0; i < cut; ++i) {
      if (ops_[i].kind == RecordedKind::SyncDirectory && ops_[i].file == before_.directory) {
        // One past the sync, so that 0 can mean none: a sync at index 4 gives 5, and name changes
        // at 0 to 3 are durable.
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

  // Expects name operations only, as the last branch takes the rest for renames. A file whose name
  // is taken over by a rename has no name left and drops out of the state.
  static void ChangeName(std::map<std::string, FileId>& names, const RecordedOp& op) {
    const std::string name(op.name.View());
    if (op.kind == RecordedKind::Create) {
      names[name] = op.file;
    } else if (op.kind == RecordedKind::Unlink) {
      names.erase(name);
    } else {
      // The old name goes first, so a rename onto the same name still leaves it in place.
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
      for (const DirectorySnapshot::Entry& e : before_.files) {
        // Matched by identity, not by name, so a renamed file brings its old bytes and its
        // operations along under the new name.
        if (e.file == id) h.start = &e.bytes;
      }
      std::size_t lastSync = 0;
      for (std::size_t i = 0; i < cut; ++i) {
        // A sync covers the operations on this file before it: write 0, sync 1, write 2 with cut 3
        // gives lastSync 2, so 0 is durable and 2 pending.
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
      combinations *= h.keptSets.size();
      // Checked after each factor, before any state of this set of names is built. Too many
      // combinations are an error that ends the replay, not a reason to try only some.
      if (combinations > model_.stateLimit) {
        result_.error = "too many states for one cut: " + how;
        return;
      }
    }
    std::vector<std::size_t> choice(files.size(), 0);
    for (std::size_t n = 0; n < combinations && !stopped_; ++n) {
      Combination(cut, files, choice, how);
      if (!result_.error.empty()) return;
      // Counts like an odometer with the first file fastest: 2 and 3 sets give (0,0), (1,0),
      // (0,1), (1,1), (0,2), (1,2). Choice 0 is the empty set, so the first combination loses
      // every unsynced operation.
      for (std::size_t f = 0; f < files.size(); ++f) {  // the next combination
        if (++choice[f] < files[f].keptSets.size()) break;
        choice[f] = 0;
      }
    }
  }

  // At most one write is torn per state, but it may be any kept unsynced one, not just the last.
  // Durable writes are never torn.
  void Combination(std::size_t cut, const std::vector<FileHistory>& files,
                   const std::vector<std::size_t>& choice, const std::string& how) {
    // Untorn first, then each kept write torn in each way.
    struct Tear {
      std::size_t file;
      std::size_t op;
      std::vector<SectorPart> keep;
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
        for (std::vector<SectorPart>& keep : Tears(ops_[op], model_)) {
          tears.push_back({f, op, std::move(keep)});
        }
      }
    }
    // The 1 is the untorn state. This limit holds for one combination, apart from the check in
    // Files.
    if (tears.size() + 1 > model_.stateLimit) {
      result_.error = "too many torn writes for one cut: " + how;
      return;
    }
    Emit(cut, files, choice, nullptr, how + kept.str());
    for (const Tear& t : tears) {
      if (stopped_) return;
      std::ostringstream torn;
      torn << "; write " << t.op << " torn, bytes kept of each sector:";
      for (const SectorPart& part : t.keep) torn << " " << part.from << "-" << part.to;
      Emit(cut, files, choice, &t.keep, how + kept.str() + torn.str(), t.file, t.op);
    }
  }

  // Rebuilds each file from its starting bytes, durable operations first and then the kept ones;
  // every durable index is below every pending one, so the recorded order holds. A null keep means
  // nothing is torn, and tornFile and tornOp are then ignored.
  void Emit(std::size_t cut, const std::vector<FileHistory>& files,
            const std::vector<std::size_t>& choice, const std::vector<SectorPart>* keep,
            const std::string& how, std::size_t tornFile = 0, std::size_t tornOp = 0) {
    CutState state{cut, {}, how};
    for (std::size_t f = 0; f < files.size(); ++f) {
      const FileHistory& h = files[f];
      std::string content = h.start != nullptr ? *h.start : std::string();
      for (std::size_t op : h.durable) Apply(content, ops_[op]);
      for (std::size_t k : h.keptSets[choice[f]]) {
        const std::size_t op = h.pending[k];
        // Kept operations after the torn one are still applied whole and may overwrite what it
        // left.
        if (keep != nullptr && f == tornFile && op == tornOp) {
          ApplyTornWrite(content, ops_[op], model_.sectorSize, *keep);
        } else {
          Apply(content, ops_[op]);
        }
      }
      state.files[h.name] = std::move(content);
    }
    // Compares names and bytes only, not cut or how, so visit gets each distinct directory content
    // once and states counts just those.
    if (!seen_.insert(state.files).second) return;
    ++result_.states;
    if (!visit_(state)) stopped_ = true;
  }

  const DirectorySnapshot& before_;
  std::span<const RecordedOp> ops_;
  const std::function<bool(const CutState&)>& visit_;
  const CutModel& model_;
  // Keeps a full copy of every distinct state for the whole replay, so memory grows with the
  // states times the size of the files.
  std::set<std::map<std::string, std::string>> seen_;
  ReplayResult result_;
  // Set when visit returns false. That isn't an error: result_.error stays empty and the refused
  // state is counted.
  bool stopped_ = false;
};

}  // namespace

// Must be taken before the recorded run, as the replay applies the operations on top of these
// bytes. The disk must not change meanwhile: each name listed is expected to still have bytes when
// it is read.
DirectorySnapshot TakeSnapshot(const storage::MemoryDisk& disk, std::string_view dir) {
  DirectorySnapshot snapshot;
  snapshot.directory = disk.IdentityOf(dir);
  for (const auto& [name, id] : disk.PlainFiles(dir)) {
    snapshot.files.push_back({name, id, *disk.Bytes(std::string(dir) + "/" + name)});
  }
  return snapshot;
}

std::pair<uint64_t, std::size_t> SectorsOf(const RecordedOp& write, uint64_t sectorSize) {
  // Without this, an empty write at offset 0 would wrap in the subtraction below.
  if (write.kind != RecordedKind::Write || write.bytes.empty()) return {0, 0};
  const uint64_t first = write.offset / sectorSize;
  // Uses the last byte written, not the end: 512 bytes at 0 touch one sector of 512, while 1000
  // bytes at 500 end at byte 1499 and touch sectors 0 to 2.
  const uint64_t last = (write.offset + write.bytes.size() - 1) / sectorSize;
  return {first, static_cast<std::size_t>(last - first + 1)};
}

// kept has one entry per sector touched, counted from where the write's part in that sector
// starts, not from the sector's start. For a write at 500 with sectors of 512, {0, 100} for the
// second sector copies the write's bytes 12 to 111 to 512 to 611. Bytes not kept leave the old
// content.
void ApplyTornWrite(std::string& content, const RecordedOp& write, uint64_t sectorSize,
                    std::span<const SectorPart> kept) {
  assert(kept.size() == SectorsOf(write, sectorSize).second);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const uint64_t start = PartOf(write, sectorSize, i).first;
    assert(kept[i].from <= kept[i].to && kept[i].to <= PartOf(write, sectorSize, i).second);
    const uint64_t from = start + kept[i].from;
    // An empty part must not reach PutBytes, which would extend the content up to its offset even
    // for 0 bytes.
    if (kept[i].to > kept[i].from) {
      PutBytes(content, write.offset + from, write.bytes.data() + from, kept[i].to - kept[i].from);
    }
  }
}

ReplayResult ForEachCutState(const DirectorySnapshot& before, std::span<const RecordedOp> ops,
                             const std::function<bool(const CutState&)>& visit,
                             const CutModel& model) {
  return Replay(before, ops, visit, model).Run();
}

void WriteCutState(const CutState& state, storage::MemoryDisk& disk, std::string_view dir) {
  const std::string prefix = std::string(dir) + "/";
  // Clears the plain files first, so that none from an earlier state remains. Put then makes new
  // files, whose identities aren't those of the snapshot.
  for (const auto& entry : disk.PlainFiles(dir)) disk.Remove(prefix + entry.first);
  for (const auto& [name, bytes] : state.files) disk.Put(prefix + name, bytes);
}
