#include "common/startup/later_steps.h"

#include "common/command/expand.h"
#include "common/command/run.h"
#include "common/fileops/fileops.h"
#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "common/macro/macro.h"
#include "common/state/shared_state.h"
#include "common/ui/screen.h"
#include "platform/keyboard.h"
#include "platform/run_state.h"

namespace startup_step {
namespace {

// The prompt's answer stands for SHIFT held at the restart that follows
// when it was ESC or a key with SHIFT or CTRL: with the screen down no
// terminal reports SHIFT held alone.
struct PromptAnswer {
  bool abandons = false;
};
bool& answer_abandons() { return run::state<PromptAnswer>().abandons; }

// The scan code that CTRL+J comes with: a terminal in its line mode (as it
// is while a command has it, and until the prompt takes it) turns RETURN
// into LF, which reads as CTRL+J. That is RETURN, not a key with CTRL.
constexpr uint8_t SCAN_CODE_J = 0x23;

bool asks_to_abandon(const keyboard::WaitedKey& key) {
  if (key.scan == SCAN_CODE_J && key.mods == keyboard::SHIFT_CTRL) return false;
  return key.scan == keyboard::SCAN_CODE_ESC ||
         (key.mods & (keyboard::SHIFT_SHIFT | keyboard::SHIFT_CTRL)) != 0;
}

}  // namespace

void wait_for_key() {
  keyboard::WaitedKey key;
  answer_abandons() = keyboard::console_wait_key(&key) >= 0 && asks_to_abandon(key);
}

void install_critical_error_handler() { ::install_crit_error_handler(); }

int restore_work_data() { return ::restore_work_data(); }

bool shift_held() {
  const SharedState& state = shared_state();
  bool running = state.tag_count != 0 && state.tag_run_active;
  bool answered = answer_abandons();
  answer_abandons() = false;
  if (answered && running) return true;
  // A key typed while the command ran stands for SHIFT held where the
  // terminal does not report held keys; given for this, it is used up.
  keyboard::WaitedKey key;
  if (running && !keyboard::terminal_reports_held_keys() && keyboard::peek_key(&key) &&
      asks_to_abandon(key)) {
    keyboard::drop_key();
    return true;
  }
  return (keyboard::shift_state() & keyboard::SHIFT_SHIFT) != 0;
}

void resume_macro() { macro::resume_macro(); }

void finish_tag_step() {
  // The program's command hooks know whether the tags are list items or
  // directory entries.
  ::finish_tag_step();
}

void continue_item_command() {
  SharedState& state = shared_state();
  // Only while the commands consume tagged items: one that consumed none
  // would run on the same item at every restart without end. Each run hands
  // over to the launcher and does not come back; one that stays (a command
  // run as our child, a macro that comes back) goes on with the next item.
  while ((state.run_flags2 & RUN2_TAG_RUN) && ::continue_item_command() == 0) {
  }
}

void continue_command_string() {
  SharedState& state = shared_state();
  // As above, for pending_command.
  while ((state.run_flags2 & RUN2_TAG_RUN) && ::continue_command_string() == 0) {
  }
  state.run_flags = static_cast<uint8_t>(state.run_flags & ~RUN_PAUSE_AFTER);
}

void screen_up(const Program& program) {
  if (program.main_loop == nullptr || screen_is_up(1)) return;
  clock_line() = 0;
  fkey_line_offset() = 0;
  screen_start(1);
}

void draw_screen_once(const Program& program) {
  // The main loop returns at once after drawing while auto_macro is set.
  if (program.main_loop != nullptr) program.main_loop();
}

void call_start_macro(const char* invocation) { macro::call_macro(invocation, -1); }

void start_filer() { switch_to_filer_at_start(); }

void main_loop(const Program& program) {
  if (program.main_loop != nullptr) program.main_loop();
}

void screen_down(const Program& program) {
  if (program.main_loop != nullptr && screen_is_up(1)) screen_stop();
}

}  // namespace startup_step
