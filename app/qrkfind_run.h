// The find-only program as a function, so that tests run it in-process.
#pragma once
#include "storage/file_system.h"

// As RunQrk with the find-only edition: the menu offers only find and exit. Always 0.
int RunQrkFind(storage::FileSystem& files);
