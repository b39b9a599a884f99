// Test fixtures for the engines: a temporary directory per test, and table and memo files
// built byte by byte, so that a test states exactly the file it needs.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = path + "/" + n;
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(p);
      } else {
        unlink(p.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

// A fresh directory under TMPDIR (or /tmp), removed with everything in it at the end.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qrk-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path = buf.data();
  }
  ~TempDir() { RemoveTree(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct FieldSpec {
  std::string name;  // stored as given (up to 11 bytes)
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

inline void PutLe(std::string& s, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A dBASE III table as bytes. Header and record lengths follow from the fields unless
// given; records are whole record images (deletion flag first). terminator false leaves
// out the 0x0D byte; the header length still counts it.
struct TableSpec {
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;
  uint8_t version = 0x83;
  int32_t count = INT32_MIN;  // header record count; INT32_MIN: the number of records
  int headerLength = -1;      // -1: 32 + 32 * fields + 1
  int recordLength = -1;      // -1: 1 + sum of the field lengths
  bool terminator = true;
  std::string tail = "\x1a";  // bytes after the last record
};

inline std::string MakeTable(const TableSpec& t) {
  int rl = 1;
  for (const FieldSpec& f : t.fields) rl += f.length;
  if (t.recordLength >= 0) rl = t.recordLength;
  const int hl =
      t.headerLength >= 0 ? t.headerLength : 32 + 32 * static_cast<int>(t.fields.size()) + 1;
  std::string s(32, '\0');
  s[0] = static_cast<char>(t.version);
  s[1] = 124;  // 2024
  s[2] = 5;
  s[3] = 17;
  PutLe(s, 4,
        static_cast<uint32_t>(t.count != INT32_MIN ? t.count
                                                   : static_cast<int32_t>(t.records.size())),
        4);
  PutLe(s, 8, static_cast<uint32_t>(hl), 2);
  PutLe(s, 10, static_cast<uint32_t>(rl), 2);
  for (const FieldSpec& f : t.fields) {
    std::string d(32, '\0');
    for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    s += d;
  }
  if (t.terminator) s += '\x0d';
  if (static_cast<int>(s.size()) < hl) s.resize(static_cast<size_t>(hl), '\0');
  if (!t.records.empty() || static_cast<int>(s.size()) == hl) {
    s.resize(static_cast<size_t>(hl), '\0');
    for (const std::string& r : t.records) {
      std::string rec = r;
      rec.resize(static_cast<size_t>(rl), ' ');
      s += rec;
    }
    s += t.tail;
  }
  return s;
}

// The application's table: MODEL C 72 and MEMOFLD M 10, record length 83.
inline std::vector<FieldSpec> QrkFields() { return {{"MODEL", 'C', 72}, {"MEMOFLD", 'M', 10}}; }

// An 83-byte record image: flag, model padded to 72, block text right-aligned in 10.
inline std::string QrkRecord(const std::string& model, const std::string& block, char flag = ' ') {
  std::string r(83, ' ');
  r[0] = flag;
  r.replace(1, std::min<size_t>(model.size(), 72), model.substr(0, 72));
  std::string b =
      block.size() >= 10 ? block.substr(0, 10) : std::string(10 - block.size(), ' ') + block;
  r.replace(73, 10, b);
  return r;
}

// A memo file: block 0 with next free block, then each memo at its block (text and one
// 0x1A unless the text brings its own end).
struct MemoSpec {
  int32_t nextFree = 1;
  std::vector<std::pair<int, std::string>> memos;  // block, bytes written there
};

inline std::string MakeMemoFile(const MemoSpec& m) {
  std::string s(512, '\0');
  PutLe(s, 0, static_cast<uint32_t>(m.nextFree), 4);
  for (const auto& [block, bytes] : m.memos) {
    size_t at = static_cast<size_t>(block) * 512;
    if (s.size() < at + bytes.size()) s.resize(at + bytes.size(), '\0');
    s.replace(at, bytes.size(), bytes);
  }
  return s;
}

// Open descriptors of this process, to show that nothing stays open after a failure.
inline int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the directory itself
}
