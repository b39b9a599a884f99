// What the file layer's sources share about paths (file_system.cpp defines it).
#pragma once
#include <sys/stat.h>

namespace storage {

// The directory that holds the last part of path (taken relative to the directory
// descriptor dirFd), followed as a directory is; false when it cannot be asked.
bool ParentStat(int dirFd, const char* path, struct stat& st);

}  // namespace storage
