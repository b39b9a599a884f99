// The record of what a file system changed on the disk, in the order it was done: every
// write with its bytes, every cut, sync, create, rename and unlink, and every directory
// sync. A test hands a FileRecorder to FaultyFileSystem::Record (faulty_file_system.h)
// before a run and reads the operations afterwards; from them and a copy of the directory
// taken before the run it can rebuild each state a power cut during the run may leave
// (power_cut.h). A write is kept whole, with its offset and every byte, so that a model
// may tear it anywhere: at any sector, or inside one.
//
// Files are named by identity (device and inode), as the disk knows them, so writes
// through different open files of one file, and a file renamed while open, stay one
// file. Names are kept as the last part of the path, beside the identity of the directory
// that holds them. Only operations that took effect are recorded; a write that failed
// half-way is recorded with the bytes that were written.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "storage/file_system.h"

namespace storage {

// The last part of a path (the name inside its directory).
struct RecordedName {
  std::array<char, 256> text{};
  uint16_t size = 0;
  std::string_view View() const { return {text.data(), size}; }
};

enum class RecordedKind : uint8_t {
  Write,          // file: bytes at offset
  Truncate,       // file: cut (or extended) to offset bytes
  Sync,           // file: everything written to it so far is on the disk
  Create,         // a new file named name in directory
  Rename,         // file named name in directory now named newName in newDirectory
  Unlink,         // name in directory (file) removed
  SyncDirectory,  // file (a directory): its names as they are now are on the disk
};

struct RecordedOp {
  RecordedKind kind = RecordedKind::Write;
  FileId file;
  FileId directory;
  FileId newDirectory;
  RecordedName name;
  RecordedName newName;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// Collects the operations; safe to fill from several threads.
class FileRecorder {
 public:
  // The operations recorded so far, handed over; the recorder is empty afterwards.
  std::vector<RecordedOp> Take() {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::vector<RecordedOp> taken;
    taken.swap(ops_);
    return taken;
  }
  void Add(RecordedOp op) {
    const std::lock_guard<std::mutex> hold(mutex_);
    ops_.push_back(std::move(op));
  }

 private:
  std::mutex mutex_;
  std::vector<RecordedOp> ops_;
};

}  // namespace storage
