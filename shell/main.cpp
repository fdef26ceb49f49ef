/*
 * Gives the common startup the shell's loop and hooks.
 */
#include "common/startup/startup.h"
#include "shell/item_codes.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) {
  Program tova;
  tova.kind = ProgramKind::Shell;
  tova.main_loop = list_shell_main;
  tova.commands = &shell_command_hooks();
  // Drops argv[0], conventionally the program name.
  return program_main(&tova, argc - 1, argv + 1);
}
