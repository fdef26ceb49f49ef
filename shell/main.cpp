#include "common/startup/later_steps.h"
#include "common/startup/startup.h"
#include "shell/item_codes.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) {
  startup_step::set_main_loop(list_shell_main);
  install_shell_commands();
  return program_main(ProgramKind::Shell, argc - 1, argv + 1);
}
