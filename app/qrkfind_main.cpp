// qrkfind: the find-only edition. No arguments; exit code 0 on every path.
#include "app/qrkfind_run.h"

int main() { return RunQrkFind(); }
