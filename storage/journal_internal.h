// What the journal's files share (storage/journal.h has the entry's layout): the entry
// read back and held against the files it names.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/byte_buffer.h"
#include "storage/file_system.h"
#include "storage/journal.h"
#include "storage/status.h"

namespace storage {

constexpr std::array<uint8_t, 8> JournalMagic = {'Q', 'R', 'K', ' ', 'J', 'N', 'L', '1'};
constexpr std::size_t EntryHeaderSize = 16;
constexpr std::size_t WriteHeaderSize = 16;
constexpr std::size_t ChecksumSize = 4;

// The CRC-32 of IEEE 802.3 (as zlib computes it).
uint32_t Crc32(std::span<const uint8_t> bytes);

// One write of an entry read back; its bytes lie in the buffer the entry was read into.
struct EntryWrite {
  JournalWrite kind = JournalWrite::Fresh;
  std::string_view name;
  uint64_t offset = 0;             // the size, for a cut
  std::span<const uint8_t> bytes;  // the new bytes
  std::span<const uint8_t> old;    // in place: what they went over
};

struct Entry {
  std::array<EntryWrite, JournalBatchWrites> writes{};
  std::size_t count = 0;
  std::size_t length = 0;  // bytes of the entry, checksum included
};

// Reads the journal's entry into buffer (made larger for a long one): true with entry
// filled when a valid one is there (its first bytes in place, its length, its writes and
// its checksum whole), false when there is none (an empty or short file, a complete entry,
// a torn one). The read's status; InsufficientMemory.
Result<bool> ReadEntry(const File& journal, ByteBuffer& buffer, Entry& entry);

// The files an entry names, one open file for each of its distinct names.
struct EntryFiles {
  std::array<std::string_view, JournalBatchWrites> names{};
  std::array<File, JournalBatchWrites> files{};
  std::size_t count = 0;
  File* For(std::string_view name);
};

// Opens every file the entry names (the name joined to directory), for reading only or
// for reading and writing. The first failed open's status.
Status OpenEntryFiles(FileSystem& files, std::string_view directory, const Entry& entry,
                      Access access, EntryFiles& open);

// The entry held against its files: Stale when an in-place write's bytes hold a byte that
// is neither old nor new; Done when every write's bytes are already there; else Pending.
// The reads' statuses.
Result<JournalState> StateOf(const Entry& entry, EntryFiles& open);

// Whether the journal open on journal, the data set's in directory, may be replayed and
// written through: its name still names that file, and its owner is one the programs
// trust for the data set's table (JournalOwnerTrusted).
bool MayUseJournal(const FileSystem& files, std::string_view directory, const File& journal);

// A name an entry may give: one of JournaledNames (storage/data_set_files.h), a file's own
// name without a path.
bool JournaledName(std::string_view name);

// The directory part of a data-set name, with its '/' ("" for a bare name).
constexpr std::string_view DirectoryOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// directory and name joined into path; false when that is longer than a data-set name
// may be.
bool JoinName(std::string_view directory, std::string_view name,
              std::array<char, MaxFileName + 1>& path, std::string_view& joined);

}  // namespace storage
