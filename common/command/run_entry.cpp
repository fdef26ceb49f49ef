#include "common/command/run_entry.h"

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/state/shared_state.h"

int run_command_directly(const char* text) {
  SharedState& s = shared_state();
  // A tag_run left by an earlier run would take a tag at the restart.
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  int result = execute_command(text);
  const CommandHooks* hooks = command_hooks();
  if (hooks && hooks->run_ended) hooks->run_ended();
  return result;
}
