// The five user functions of the main menu. Each works on the session's open data files
// and memo buffer, and returns to the menu loop whatever it did (which then clears the
// screen and draws the menu again).
#pragma once
#include "functions/session.h"

namespace functions {

void FindFunction(Session& session);    // functions/find.cpp
void EnterFunction(Session& session);   // functions/enter.cpp
void EditFunction(Session& session);    // functions/edit.cpp
void RemoveFunction(Session& session);  // functions/remove.cpp
void PrintFunction(Session& session);   // functions/print.cpp

}  // namespace functions
