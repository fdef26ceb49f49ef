#include "support/program_state.h"

#include "common/command/command_hooks.h"
#include "common/handoff/store.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/screen.h"
#include "platform/headless_screen.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "platform/screen.h"
#include "shell/list_messages.h"

void reset_program_state() {
  // The screen goes first: taking it down beeps and writes to the console,
  // which the logs then forget.
  if (vram::is_open()) screen_stop();
  headless_screen::reset_logs();
  headless_screen::set_terminal_size(80, 25);
  keyboard::headless::reset();
  // Our own SharedState again, not a block a test attached.
  launcher_link::attach_for_test(nullptr);
  launcher_segment_forget();
  shared_state_acquire();
  shared_state() = SharedState{};
  work_buffers_release();
  settings() = Settings{};
  store_fail_heap_pages_for_test(false);
  set_command_hooks(nullptr);
  list_message_log_reset();
}
