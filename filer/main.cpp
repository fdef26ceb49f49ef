#include "common/startup/startup.h"

int main(int argc, char** argv) {
  // FIXME: the filer's main loop, command hooks and copy answer join here.
  Program tovad;
  tovad.kind = ProgramKind::Filer;
  return program_main(&tovad, argc - 1, argv + 1);
}
