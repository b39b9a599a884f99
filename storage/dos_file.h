// The file layer under both engines: byte-addressed files opened read/write with no
// sharing restriction, positioned reads and writes, region locks, renames. errno values
// become the DOS codes the user sees (one table, in dos_file.cpp); a short read is 100,
// a short write 101. Offsets are 64-bit.
//
// Every call goes through a fault switch so that a test can make the Nth call of a kind
// fail (once or from then on), or end the process there, and then check the files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/engine_status.h"

struct DosFile {
  int fd = -1;  // the open file description, -1 when closed
};

// Longest file name the layer accepts (longer names give DOS 3, path not found).
constexpr size_t DosMaxName = 255;

// Opens an existing file for reading and writing. 2 when it does not exist, 3 when a
// directory on the way does not; the other DOS codes from the table.
EngineStatus DosOpen(std::string_view name, DosFile& file);
// Opens an existing file for reading only (used for files the program never writes).
EngineStatus DosOpenRead(std::string_view name, DosFile& file);
// Creates the file, or cuts an existing one to length 0, for reading and writing.
EngineStatus DosCreate(std::string_view name, DosFile& file);
// Creates a new file for reading and writing; 80 (file exists) when the name is taken,
// whatever it names, so that nothing is ever overwritten.
EngineStatus DosCreateNew(std::string_view name, DosFile& file);
// Closes the file; file.fd becomes -1 whatever the outcome.
EngineStatus DosClose(DosFile& file);
// Reads n bytes at offset. Fewer bytes than asked gives 100; *got (if given) receives
// the count actually read (0 on any other failure).
EngineStatus DosRead(DosFile file, uint64_t offset, void* buffer, size_t n, size_t* got = nullptr);
// Writes n bytes at offset; fewer written gives 101.
EngineStatus DosWrite(DosFile file, uint64_t offset, const void* buffer, size_t n);
// Cuts (or extends) the file to size bytes.
EngineStatus DosTruncate(DosFile file, uint64_t size);
EngineStatus DosFileSize(DosFile file, uint64_t& size);
// Flushes the file's data to the disk.
EngineStatus DosSync(DosFile file);
EngineStatus DosRename(std::string_view from, std::string_view to);
EngineStatus DosUnlink(std::string_view name);
// Does the name exist (any kind of file)?
bool DosExists(std::string_view name);

// Region locks on the open file description (exclusive): two handles on one file
// conflict even inside one process. Lock without waiting gives 33 when another handle
// holds an overlapping lock; with wait it blocks in the kernel. A length of 0 is refused
// with DOS 1 (invalid function): it would mean "to the end of every file" here.
EngineStatus DosLockRegion(DosFile file, uint64_t offset, uint64_t length, bool wait);
EngineStatus DosUnlockRegion(DosFile file, uint64_t offset, uint64_t length);
// Shared region lock (several holders), used to mark a program that has the files open.
EngineStatus DosLockRegionShared(DosFile file, uint64_t offset, uint64_t length, bool wait);
// Tests the region without locking it: free := no other handle holds a lock that would
// refuse an exclusive lock of it. Locks of this file itself are neither seen nor touched.
EngineStatus DosTestRegion(DosFile file, uint64_t offset, uint64_t length, bool& free);

// The DOS code for an errno value.
EngineStatus DosErrorFromErrno(int err);

// Fault switches for tests.
// Open counts DosOpen and DosOpenRead, Create DosCreate and DosCreateNew; Lock counts
// every lock, unlock and test call.
enum class FileOp : uint8_t { Open, Create, Close, Read, Write, Truncate, Size, Sync, Rename, Unlink, Lock, Count };
enum class FaultAction : uint8_t { Fail, FailFromThenOn, Exit };
// The nth call of op from now (1-based) fails with code (or, for Exit, the process ends
// at once with _exit(code) before the call is made). A failed call does nothing (a failed
// Close still closes the file, so no descriptor is lost). One switch per op; arming an op
// again replaces its switch.
void FileFaultArm(FileOp op, int nth, FaultAction action, EngineStatus code);
void FileFaultClear();
// Calls of op made since the last FileFaultClear.
int FileCallCount(FileOp op);
