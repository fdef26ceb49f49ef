#include "common/startup/startup.h"

int main(int argc, char** argv) { return program_main(ProgramKind::Filer, argc - 1, argv + 1); }
