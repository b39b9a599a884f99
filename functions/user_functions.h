// The five user functions of the main menu. Each works on the open data files,
// CurrentRecord and the memo buffer, and returns to the menu loop whatever it did (which
// then clears the screen and draws the menu again). Those that open, create or rename
// files take the program's file system.
#pragma once
#include "storage/file_system.h"

void FindFunction();                               // functions/find.cpp
void EnterFunction(storage::FileSystem& files);    // functions/enter.cpp
void EditFunction();                               // functions/edit.cpp
void RemoveFunction(storage::FileSystem& files);   // functions/remove.cpp
void PrintFunction();                              // functions/print.cpp
