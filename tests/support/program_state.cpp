#include "support/program_state.h"

#include "common/ui/screen.h"
#include "platform/headless_screen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "shell/list_messages.h"

void reset_program_state() {
  // The screen goes first: taking it down beeps and writes to the console,
  // which the logs then forget.
  if (vram::is_open()) screen_stop();
  headless_screen::reset_logs();
  headless_screen::set_terminal_size(80, 25);
  keyboard::headless::reset();
  list_message_log_reset();
}
