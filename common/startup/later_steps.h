// The steps of the start-up sequence that other parts of the system carry
// out. Each is called in its place; those whose part is not there yet do
// nothing (see the FIXME in each).
#pragma once

#include "common/startup/program.h"

namespace startup_step {

// Waits for one key without echo (after "何かキーを押してください").
void wait_for_key();

// Installs the critical-error handler of the file operations.
void install_critical_error_handler();

// Restart: fills the work buffers from the work-data store. 0, or -1 when
// the saved data could not be had: the buffers and the run state are then
// cleared as at a fresh start, and the user has been told.
int restore_work_data();

// Restart: whether SHIFT is held down at this moment, or what stands for it
// while a run over tagged items is going on: ESC or a key with SHIFT or CTRL
// given as the answer to "何かキーを押してください", or waiting in the input
// (typed while the command ran; it is taken).
bool shift_held();

// Restart: resumes the macro that was running when the program handed over.
void resume_macro();

// Restart: the tag bookkeeping after the command that consumed a tagged item.
void finish_tag_step();

// Restart: continues the Enter-mode run of run_mode 1-4 for the next tagged item.
void continue_item_command();

// Restart: runs pending_command again for the next tagged item (run_mode 7).
void continue_command_string();

// Puts the screen up unless it is up already or the program has none.
void screen_up(const Program& program);

// With /A and without /S: the list shell or the filer draws its screen once.
void draw_screen_once(const Program& program);

// Calls the start macro of /A.
void call_start_macro(const char* invocation);

// /F: hands over to the filer. Does not return once the handoff exists.
void start_filer();

// The main loop of the shell or the filer, until the user quits.
void main_loop(const Program& program);

// Takes the screen down.
void screen_down(const Program& program);

}  // namespace startup_step
