#include "common/state/shared_state.h"

#include "common/state/launcher_block.h"

namespace {

// Without the launcher the block is ours and lives as long as the program.
SharedState g_own_block;
SharedState* g_current = nullptr;

}  // namespace

SharedState* shared_state_acquire() {
  SharedState* launcher = launcher_shared_state();
  g_current = launcher ? launcher : &g_own_block;
  return g_current;
}

SharedState& shared_state() {
  if (g_current == nullptr) shared_state_acquire();
  return *g_current;
}

bool is_restart() { return launcher_restart(); }
