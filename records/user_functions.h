// The five user functions of the main menu. Each takes no arguments, works on the open
// data files, CurrentRecord and the memo buffer, and returns to the menu loop whatever
// it did (which then clears the screen and draws the menu again).
#pragma once

void FindFunction();    // records/find.cpp
void EnterFunction();   // records/enter.cpp
void EditFunction();    // records/edit.cpp
void RemoveFunction();  // records/remove.cpp
void PrintFunction();   // records/print.cpp
