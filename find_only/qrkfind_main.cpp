// qrkfind: the find-only edition. No arguments; exit code 0 on every path.
#include "find_only/qrkfind_run.h"

int main() { return RunQrkFind(); }
