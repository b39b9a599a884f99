// The five user functions of the main menu. Each takes no arguments, works on the open
// data files, CurrentRecord and the memo buffer, and returns to the menu loop whatever
// it did (which then clears the screen and draws the menu again).
#pragma once

void FindFunction();    // functions/find.cpp
void EnterFunction();   // functions/enter.cpp
void EditFunction();    // functions/edit.cpp
void RemoveFunction();  // functions/remove.cpp
void PrintFunction();   // functions/print.cpp
