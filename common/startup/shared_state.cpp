#include "common/startup/shared_state.h"

namespace {

// Without the launcher the block is ours and lives as long as the program.
SharedState g_own_block;
SharedState* g_current = nullptr;

}  // namespace

SharedState* shared_state_acquire() {
  // FIXME: with the launcher present, the block at the offset its handoff
  // area gives, inside the launcher's memory.
  g_current = &g_own_block;
  return g_current;
}

SharedState& shared_state() {
  if (g_current == nullptr) shared_state_acquire();
  return *g_current;
}

bool is_restart() {
  // FIXME: true when the launcher is present and its handoff marker is set.
  return false;
}
