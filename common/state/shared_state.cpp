#include "common/state/shared_state.h"

#include "common/state/launcher_block.h"
#include "platform/run_state.h"

namespace {

struct SharedStateHolder {
  // Without the launcher the block is ours and lives as long as the run.
  SharedState own_block;
  SharedState* current = nullptr;
};
SharedStateHolder& holder() { return run::state<SharedStateHolder>(); }

}  // namespace

SharedState* shared_state_acquire() {
  SharedStateHolder& h = holder();
  SharedState* launcher = launcher_shared_state();
  h.current = launcher ? launcher : &h.own_block;
  return h.current;
}

SharedState& shared_state() {
  SharedStateHolder& h = holder();
  if (h.current == nullptr) shared_state_acquire();
  return *h.current;
}

bool is_restart() { return launcher_restart(); }
