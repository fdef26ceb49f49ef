#include "common/fileops/fileops.h"
#include "common/startup/startup.h"
#include "filer/directory.h"
#include "filer/main_loop.h"
#include "platform/run_state.h"

int main(int argc, char** argv) {
  // Static, so that an exit() from deep inside the program ends it as well.
  static run::Run program_run;
  // The file statements of the filer expand environment references and show
  // their progress; a macro resumed at a restart runs them before the loop.
  filer_file_statements() = true;
  Program tovad;
  tovad.kind = ProgramKind::Filer;
  tovad.main_loop = filer_main_loop;
  tovad.commands = &filer_command_hooks();
  tovad.take_copy_answer = take_copy_answer;
  return program_main(&tovad, argc - 1, argv + 1);
}
