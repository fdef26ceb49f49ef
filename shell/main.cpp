#include "common/startup/later_steps.h"
#include "common/startup/startup.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) {
  startup_step::set_main_loop(list_shell_main);
  return program_main(ProgramKind::Shell, argc - 1, argv + 1);
}
