#include "common/startup/later_steps.h"

#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "platform/keyboard.h"

namespace startup_step {

void wait_for_key() { keyboard::console_wait_key(); }

void install_critical_error_handler() {
  // FIXME: the file operations' critical-error handler joins here
  // (dos::set_critical_error_handler).
}

void restore_work_data() { ::restore_work_data(); }

bool shift_held() { return (keyboard::shift_state() & keyboard::SHIFT_SHIFT) != 0; }

void take_copy_answer(int /*answer*/) {
  // FIXME: the copy with conflict resolution joins here (its initial answer).
}

void resume_macro() {
  // FIXME: the macro interpreter joins here (interpret_macro).
}

void finish_tag_step(ProgramKind /*kind*/) {
  // FIXME: the command layer joins here (finish_tag_step over the item table in
  // TOVA, over the DirectoryBuffer entries in TOVAD).
}

void continue_item_command() {
  // FIXME: the command layer joins here (continue_item_command).
}

void continue_command_string() {
  // FIXME: the command layer joins here (continue_command_string).
}

void screen_up() {
  // FIXME: the text screen joins here: if screen_is_up(1) says no, clear
  // clock_line and fkey_line_offset and screen_start with one reserved line.
}

void draw_screen_once(ProgramKind /*kind*/) {
  // FIXME: the list shell's main loop (which returns at once while auto_macro
  // is set) and the filer's screen join here.
}

void call_start_macro(const char* /*invocation*/) {
  // FIXME: the macro interpreter joins here (call_macro with no item).
}

void start_filer() { switch_to_filer(); }

void main_loop(ProgramKind /*kind*/) {
  // FIXME: list_shell_main (TOVA) and the filer's main loop (TOVAD) join here.
}

void screen_down() {
  // FIXME: the text screen joins here (screen_stop).
}

}  // namespace startup_step
