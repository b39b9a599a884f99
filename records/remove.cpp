// RemoveFunction: not built yet; a menu key of a function that is not built returns to
// the menu.
#include "records/user_functions.h"

void RemoveFunction() {}
