// What a program hands the common start-up: the parts of it that the
// start-up sequence and the command layer call. A part the program does not
// have is null.
#pragma once

#include "common/command/command_hooks.h"
#include "common/startup/options.h"

struct Program {
  ProgramKind kind = ProgramKind::Shell;
  // Draws the program's screen and runs until the user quits; while
  // auto_macro is set it draws once and returns. A program without one (the
  // filer, until its screen exists) starts and ends without a screen.
  int (*main_loop)() = nullptr;
  // The command layer's view of the program's items: its $ codes, its tags
  // and the built-in word KYRA. Without it no command runs.
  const CommandHooks* commands = nullptr;
  // Restart, TOVAD: takes the initial answer for copy conflicts.
  void (*take_copy_answer)(int answer) = nullptr;
};
