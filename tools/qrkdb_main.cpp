// qrkdb: the command-line companion of QRK (tools/qrkdb.cpp).
#include "tools/qrkdb_commands.h"

int main(int argc, char** argv) { return tools::RunProgram(argc, argv); }
