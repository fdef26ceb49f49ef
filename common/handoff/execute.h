// Running commands and switching programs: through the launcher's handoff
// when it is there, as children of this program when it is not.
#pragma once

#include <cstdint>
#include <string>

#include "common/state/handoff_area.h"

// How a command text is to be run.
struct CommandPlan {
  bool pause_after = false;  // the text began with "@"
  uint8_t kind = REQUEST_PROGRAM;
  std::string program_path;  // kind 0: full path, "" when a word with extension was not found
  std::string arguments;     // kind 0: the text after the word and its separator
  std::string text;          // the text after the "@" and "!" markers
};

// Takes a command text apart: the markers, the first word in capitals, the
// kind by its extension or by the first of .BAT, .COM and .EXE found (with a
// path there, else in the current directory and along PATH). 0, or -1 when
// no extension finds the word.
int plan_command(const char* text, CommandPlan* plan);

// Runs a command text. With the launcher it leaves the request, saves the
// work data and ends the program (exit code 0): it does not return. Without
// the launcher it clears the screen, runs the command through the command
// interpreter, asks for a key after "@", and repaints: 0 afterwards, -1 when
// the program was not found (after the error box). A command whose tail
// would not fit the handoff area (126 characters), or whose work data cannot
// be saved, runs as without the launcher rather than cut short or lost.
int execute_command(const char* text);

// TOVA: hands over to TOVAD; TOVAD: to TOVAL.EXE. With the launcher they do
// not return. Without it the other program runs as a child in the same
// terminal (from a fresh start, since nothing can be handed over) and the
// screen is repainted when it ends.
// Where there is no TOVAL.EXE, the filer that the shell opened gives the
// shell its work back (hand_back_to_shell) and ends; any other filer brings
// up TOVA.EXE, which chooses and loads its list as afresh.
// A filer that the shell runs as its child (no launcher) ends instead: the
// log-browser key then sets quit_asked, and the filer's loop ends as on its
// quit key.
void switch_to_filer();
void switch_to_log_browser();
// Whether switch_to_log_browser leads anywhere: a log browser, the shell
// that opened this filer, or a list shell it can start.
bool log_browser_reachable();
bool quit_asked();
// /F: as switch_to_filer, before the shell has a list; the shell that comes
// back loads one.
void switch_to_filer_at_start();

// The shell's place (the four position words, list_level and btype), which
// the filer uses for its own, kept in SharedState while the filer runs.
// keep_shell_view: the filer key, before it runs the FILER tool.
void keep_shell_view();
// The shell, at a restart or once the filer it ran as its child has ended:
// its place back, when it kept one; back from a filer that ran in its place,
// also no tags and no run of the filer's.
void take_back_shell_view();
// The filer, when it ends: if it runs in the place of the shell that opened
// it through the launcher, saves the work data for that shell, which the
// launcher brings back once the filer has ended. True when it did.
bool hand_back_to_shell();

// Tests: what ends the program after a handoff (std::exit by default); a
// test's function must not return. Null puts std::exit back.
using ProgramEnd = void (*)(int exit_code);
void set_program_end_for_test(ProgramEnd end);
