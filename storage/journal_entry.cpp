// The journal's entry read back and held against its files: the read side, which the
// find-only program carries to tell whether a recovery is due (storage/journal.h).
#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/journal_internal.h"

namespace storage {

namespace {

// Remainders for the reflected CRC-32, worked out at compile time, one for each value of a byte.
// Index 128, for example, shifts down to 1 in seven rounds and the eighth turns it into
// 0xEDB88320, so table[128] is the polynomial itself.
constexpr std::array<uint32_t, 256> CrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < table.size(); ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}

// The writes of a checked entry of length bytes at the front of bytes; false when they do
// not fill it exactly as its header says.
bool ParseWrites(std::span<const uint8_t> bytes, Entry& entry) {
  const uint32_t count = GetLe32(bytes.data() + 12);
  if (count == 0 || count > entry.writes.size()) return false;
  std::size_t at = EntryHeaderSize;
  const std::size_t end = bytes.size() - ChecksumSize;
  for (uint32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap: ReadEntry's minimum length puts the first at no later than end,
    // and at moves on only after a check that the bytes are there.
    if (end - at < WriteHeaderSize) return false;
    const uint8_t* header = bytes.data() + at;
    const auto kind = static_cast<JournalWrite>(header[0]);
    const std::size_t nameLength = header[1];
    const uint64_t length = GetLe32(header + 4);
    EntryWrite& write = entry.writes[i];
    write.kind = kind;
    write.offset = GetLe64(header + 8);
    at += WriteHeaderSize;
    const uint64_t copies = kind == JournalWrite::InPlace ? 2 : kind == JournalWrite::Fresh ? 1 : 0;
    const bool sized = kind == JournalWrite::Cut || kind == JournalWrite::Holds;
    // Refuses an unknown kind, and a cut or hold that claims to carry bytes.
    if (copies == 0 && (!sized || length != 0)) return false;
    // An in-place write of 100 bytes to a file with a 7-letter name needs 7 + 2 * 100 = 207 bytes
    // here. The product is 64 bits wide, so a large length cannot overflow it.
    if (end - at < nameLength + copies * length) return false;
    write.name = {reinterpret_cast<const char*>(bytes.data() + at), nameLength};
    // One name outside JournaledNames rejects the whole entry, so OpenEntryFiles is never led to
    // another file.
    if (!JournaledName(write.name)) return false;
    at += nameLength;
    write.bytes = bytes.subspan(at, length);
    at += length;
    write.old = copies == 2 ? bytes.subspan(at, length) : std::span<const uint8_t>();
    at += copies == 2 ? length : 0;
  }
  entry.count = count;
  return at == end;
}

}  // namespace

// The usual CRC-32, inverted at the start and the end: no bytes give 0, and the text "123456789"
// gives 0xCBF43926.
uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) c = CrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool JournaledName(std::string_view name) {
  return std::find(JournaledNames.begin(), JournaledNames.end(), name) != JournaledNames.end();
}

// False means that no entry can be replayed (none, completed, torn or malformed); an error status
// means that the journal could not be read, which says nothing about an entry. The views in entry
// point into buffer, so buffer must stay unchanged while entry is in use.
Result<bool> ReadEntry(const File& journal, ByteBuffer& buffer, Entry& entry) {
  assert(buffer.size() >= EntryHeaderSize);
  entry = {};
  const Partial head = journal.ReadUpTo(0, buffer.Bytes().first(EntryHeaderSize));
  if (head.status == Status::ShortRead) return false;  // an empty journal, or a torn first entry
  if (!IsOk(head.status)) return head.status;
  const uint8_t* first = buffer.Bytes().data();
  if (!std::equal(JournalMagic.begin(), JournalMagic.end(), first)) return false;
  const uint32_t length = GetLe32(first + 8);
  // The length is not yet covered by a checksum, so it is bounded before it sizes an allocation or
  // a subtraction.
  if (length < EntryHeaderSize + WriteHeaderSize + ChecksumSize || length > JournalLongestEntry) {
    return false;
  }
  if (length > buffer.size()) {
    Result<ByteBuffer> longer = ByteBuffer::Allocate(length);
    if (!longer) return longer.status();
    // The new buffer lacks the header read above, and first now points to freed memory; the read
    // below therefore starts at offset 0 again.
    buffer = std::move(*longer);
  }
  const std::span<uint8_t> bytes = buffer.Bytes().first(length);
  const Partial whole = journal.ReadUpTo(0, bytes);
  if (whole.status == Status::ShortRead) return false;
  if (!IsOk(whole.status)) return whole.status;
  if (Crc32(bytes.first(length - ChecksumSize)) != GetLe32(bytes.data() + length - ChecksumSize)) {
    return false;
  }
  if (!ParseWrites(bytes, entry)) return false;
  entry.length = length;
  return true;
}

// "data/QRK.DBF" becomes "QRK.DBF"; a name without a slash is kept whole.
JournalName::JournalName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  assert(last.size() < text_.size());
  size_ = std::min(last.size(), text_.size() - 1);
  std::copy_n(last.begin(), size_, text_.begin());
}

// The directory must bring its own '/', as none is added. joined is a view of path and lasts no
// longer than it.
bool JoinName(std::string_view directory, std::string_view name,
              std::array<char, MaxFileName + 1>& path, std::string_view& joined) {
  if (directory.size() + name.size() > MaxFileName) return false;
  std::copy(directory.begin(), directory.end(), path.begin());
  std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(directory.size()));
  joined = std::string_view(path.data(), directory.size() + name.size());
  return true;
}

File* EntryFiles::For(std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == name) return &files[i];
  }
  return nullptr;
}

// Opens each file once, however many writes name it. After a failure, the files opened so far stay
// in open.
Status OpenEntryFiles(FileSystem& files, std::string_view directory, const Entry& entry,
                      Access access, EntryFiles& open) {
  for (std::size_t i = 0; i < entry.count; ++i) {
    const std::string_view name = entry.writes[i].name;
    if (open.For(name) != nullptr) continue;
    std::array<char, MaxFileName + 1> path{};
    std::string_view joined;
    if (!JoinName(directory, name, path, joined)) return Status::PathNotFound;
    Result<File> file = files.Open(joined, access);
    if (!file) return file.status();
    open.names[open.count] = name;
    open.files[open.count] = std::move(*file);
    ++open.count;
  }
  return Status::Ok;
}

// Needs every file of the entry opened by OpenEntryFiles first. With an old byte 5 and a new byte
// 6, a file holding 6 counts as done, 5 as pending and 7 as stale. One stale byte settles the
// answer at once, while pending is known only after all writes are compared.
Result<JournalState> StateOf(const Entry& entry, EntryFiles& open) {
  bool done = true;
  std::array<uint8_t, 512> chunk{};
  for (std::size_t i = 0; i < entry.count; ++i) {
    const EntryWrite& write = entry.writes[i];
    if (write.kind == JournalWrite::Cut) continue;  // what follows a cut says whether it was made
    File* file = open.For(write.name);
    assert(file != nullptr);
    if (write.kind == JournalWrite::Holds) {
      const Result<uint64_t> size = file->Size();
      if (!size) return size.status();
      // For a hold, offset carries the required size.
      if (*size < write.offset) return JournalState::Stale;
      continue;
    }
    for (std::size_t at = 0; at < write.bytes.size(); at += chunk.size()) {
      const std::size_t n = std::min(chunk.size(), write.bytes.size() - at);
      const Partial read = file->ReadUpTo(write.offset + at, std::span(chunk.data(), n));
      // A short read is an answer, not a failure: bytes past read.done are missing, which leaves a
      // fresh write pending but makes an in-place one stale.
      if (!IsOk(read.status) && read.status != Status::ShortRead) return read.status;
      for (std::size_t k = 0; k < n; ++k) {
        const bool held = k < read.done;
        const bool isNew = held && chunk[k] == write.bytes[at + k];
        done = done && isNew;
        // An in-place write goes over bytes the file holds: each of them is old or new
        // while nobody else wrote there.
        if (write.kind == JournalWrite::InPlace && !isNew &&
            (!held || chunk[k] != write.old[at + k])) {
          return JournalState::Stale;
        }
      }
    }
  }
  return done ? JournalState::Done : JournalState::Pending;
}

}  // namespace storage
