#include <cstring>

#include "common/startup/startup.h"
#include "shell/item_codes.h"
#include "shell/main_loop.h"
#include "shell/new_archive.h"
#include "platform/run_state.h"

int main(int argc, char** argv) {
  // Static, so that an exit() from deep inside the program ends it as well.
  static run::Run program_run;
  // The generator writes files and ends; nothing of the shell starts for it.
  if (argc > 1 && std::strcmp(argv[1], "--new") == 0) return new_archive_main(argc - 2, argv + 2);
  Program tova;
  tova.kind = ProgramKind::Shell;
  tova.main_loop = list_shell_main;
  tova.commands = &shell_command_hooks();
  return program_main(&tova, argc - 1, argv + 1);
}
